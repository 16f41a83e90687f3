#include "core/session/csv_number.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vemora::csv {

char* write_double(char* out, double value) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return out + 3;
  }
  char* end = fmt::format_to(out, FMT_COMPILE("{}"), value);
  // {fmt} spells a whole double in fixed notation as bare digits ("3", "-0"); a point,
  // an exponent or the letters of "inf" show that the spelling is already a double's.
  for (const char* p = out; p != end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'n') return end;
  }
  *end++ = '.';
  *end++ = '0';
  return end;
}

char* write_whole_number(char* out, long long value) {
  return fmt::format_to(out, FMT_COMPILE("{}"), value);
}

std::string format_double(double value) {
  char buffer[max_number_chars];
  return {buffer, write_double(buffer, value)};
}

std::optional<double> read_double(std::string_view field) {
  if (field == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (field == "inf") return std::numeric_limits<double>::infinity();
  if (field == "-inf") return -std::numeric_limits<double>::infinity();
  // from_chars also takes the words "nan(...)", "infinity" and so on: only the
  // characters of a decimal number may reach it.
  for (const char c : field) {
    const bool decimal = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '-' || c == '+';
    if (!decimal) return std::nullopt;
  }
  double value = 0.0;
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  if (field.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace vemora::csv
