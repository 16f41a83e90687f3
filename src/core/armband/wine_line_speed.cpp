/*
 * Decides from its arguments alone whether a mismatched line speed is tolerated, and formats the
 * console line that reports it.
 */
#include "core/armband/wine_line_speed.h"

#include <fmt/format.h>

#include <string_view>

namespace vemora::wine_line_speed {

bool accepted(bool under_wine, const char* switch_value) noexcept {
  // Null is tested first, because building a string_view from a null pointer is undefined.
  return under_wine && switch_value != nullptr && std::string_view(switch_value) == "1";
}

std::string notice(std::string_view port, int asked, int read_back) {
  return fmt::format(
      "Testing under wine: {} runs at {} baud instead of {}; accepted because {}=1 (wine only)",
      port, read_back, asked, switch_variable);
}

}  // namespace vemora::wine_line_speed
