#include "core/robot/ev3_port_name.h"

#include <algorithm>

namespace vemora::ev3 {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
[[maybe_unused]] bool is_letter_or_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A decimal number from `low` to `high`, without sign or leading zero.
bool is_number_within(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 3 || text.front() == '0') return false;
  if (!std::all_of(text.begin(), text.end(), is_digit)) return false;
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value >= low && value <= high;
}

[[maybe_unused]] bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

// (Each platform uses only some of these.) Long enough for any real device name, short enough to
// print in a line.
[[maybe_unused]] constexpr std::size_t longest_device_suffix = 32;

}  // namespace

bool is_ev3_port_name(std::string_view text) {
#if defined(_WIN32)
  constexpr std::string_view prefix = "com";
  return starts_with_ignoring_case(text, prefix) &&
         is_number_within(text.substr(prefix.size()), 1, 256);
#else
  constexpr std::string_view rfcomm = "/dev/rfcomm";
  constexpr std::string_view tty = "/dev/tty";
  if (text.starts_with(rfcomm)) {
    const std::string_view number = text.substr(rfcomm.size());
    return number == "0" || is_number_within(number, 1, 999);
  }
  if (text.starts_with(tty)) {
    const std::string_view rest = text.substr(tty.size());
    return !rest.empty() && rest.size() <= longest_device_suffix &&
           std::all_of(rest.begin(), rest.end(), is_letter_or_digit);
  }
  return false;
#endif
}

}  // namespace vemora::ev3
