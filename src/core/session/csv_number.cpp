#include "core/session/csv_number.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <cstring>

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

}  // namespace vemora::csv
