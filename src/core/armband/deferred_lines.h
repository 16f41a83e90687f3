#pragma once
// The console lines of one device operation, written once the port lock is released: a
// console that cannot take a line at once (a paused terminal, a full pipe) must never
// hold the port, or Stop and Reset calibration would wait for it. Declare it before the
// lock guard: it is then destroyed, and writes its lines in their order, after the guard
// has released the lock, also when the operation ends by an error (the lines made so far).
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "core/console.h"

namespace vemora {

class DeferredLines {
 public:
  DeferredLines() = default;
  ~DeferredLines() {
    try {
      for (const std::string& text : lines_) console::line(text);
    } catch (...) {
      // A line that cannot be written is lost; the operation's outcome stands.
    }
  }
  DeferredLines(const DeferredLines&) = delete;
  DeferredLines& operator=(const DeferredLines&) = delete;

  void line(std::string text) { lines_.push_back(std::move(text)); }

  template <typename... Args>
  void print(fmt::format_string<Args...> format, Args&&... args) {
    lines_.push_back(fmt::format(format, std::forward<Args>(args)...));
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace vemora
