#pragma once
// How numbers are spelt in the session's CSV files.
//
// Doubles: the shortest decimal digits that read back to exactly the same double
// (strtod, Python's float(), pandas), in the form Python's repr() uses: fixed notation
// for exponents -4..15, otherwise "1e+16" / "5e-324". A whole double keeps a ".0"
// ("3.0", "-0.0") so that a reader sees a column of doubles and not of integers. Every
// NaN is written "nan" (its sign and payload carry no meaning), infinities "inf" and
// "-inf"; all of them read back through strtod and pandas.
//
// Class numbers: whole numbers without a decimal point ("3").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemora::csv {

// Room that one number may need in the output buffer ("-2.2250738585072014e-308" is 24).
inline constexpr std::size_t max_number_chars = 32;

// Writes `value` at `out` and returns the end of what was written.
char* write_double(char* out, double value);
char* write_whole_number(char* out, long long value);

std::string format_double(double value);

// A double field as written above, read back exactly: a decimal number in fixed or
// exponent form, or "nan", "inf", "-inf". Nothing else passes: no blanks, no "+", no
// other spelling of NaN or infinity ("NaN", "infinity"), no empty field.
std::optional<double> read_double(std::string_view field);

}  // namespace vemora::csv
