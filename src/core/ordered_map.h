#pragma once
// A map from text keys that keeps its keys in the order of first insertion, as the
// session store does for gestures: a gesture's place is fixed by its first recording.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vemora {

template <typename Value>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, Value>;

  // The entry for `key`, made empty and placed last when it is new.
  Value& operator[](const std::string& key) {
    if (Value* found = find(key)) return *found;
    entries_.emplace_back(key, Value{});
    return entries_.back().second;
  }

  Value* find(const std::string& key) {
    for (auto& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  const Value* find(const std::string& key) const {
    for (const auto& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  const Value& at(const std::string& key) const {
    if (const Value* found = find(key)) return *found;
    throw std::out_of_range("no entry named " + key);
  }
  bool contains(const std::string& key) const { return find(key) != nullptr; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  std::vector<std::string> keys() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
  }

 private:
  // Few gestures: a vector with linear lookup keeps the order for free.
  std::vector<Entry> entries_;
};

}  // namespace vemora
