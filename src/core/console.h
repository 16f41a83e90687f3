#pragma once
// The one place that writes console lines. Every line is written whole under one lock
// and flushed at once, so lines from the GUI thread and from jobs never interleave.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace vemora::console {

// Writes `text` followed by a line feed to standard output.
void line(std::string_view text);

template <typename... Args>
void print(fmt::format_string<Args...> format, Args&&... args) {
  line(fmt::format(format, std::forward<Args>(args)...));
}

// While a Capture lives, lines go to it instead of standard output (tests read them).
// Captures do not nest.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  // All lines joined, each followed by a line feed.
  std::string text() const;
  void clear();
};

}  // namespace vemora::console
