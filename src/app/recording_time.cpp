/*
 * Turns typed text into seconds in two steps, syntax first and range second: recording_seconds
 * calls parse_recording_time and then applies the limits, so "301" parses but is refused as a
 * recording time. Both answer a refusal with an empty optional, and the line that explains it is
 * built separately from the same two constants.
 */
#include "recording_time.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace vemora {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Narrows the view without copying, so the result still points into the caller's characters.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<int> parse_recording_time(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars alone would take a second sign ("+-5") or stop early ("5s"): only
  // digits, all of them, make a number.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  long long magnitude = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, magnitude);
  if (error != std::errc() || stop != end) return std::nullopt;
  // The sign is applied in the wider type: for "-2147483648" the magnitude alone would overflow a
  // 32-bit int, though the value fits.
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<int> recording_seconds(std::string_view text) {
  const std::optional<int> seconds = parse_recording_time(text);
  if (!seconds || *seconds < shortest_recording_seconds || *seconds > longest_recording_seconds) {
    return std::nullopt;
  }
  return seconds;
}

std::string refused_recording_time_line(std::string_view text) {
  return fmt::format("Recording time must be a whole number of seconds from {} to {}: '{}'",
                     shortest_recording_seconds, longest_recording_seconds, text);
}

}  // namespace vemora
