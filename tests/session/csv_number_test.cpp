/*
 * Pins down how numbers are spelled in CSV files and that reading them back loses nothing. Doubles
 * are formatted, then read by strtod and by the program's own reader, over chosen edge values and
 * many random bit patterns. The reader must also refuse spellings the formatter does not produce,
 * even ones that strtod takes. Whole numbers are written without a decimal point.
 */
#include "core/session/csv_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "session_test_files.h"

namespace vemora {
namespace {

using testing::parse_double;
using testing::same_double;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CsvDouble, SpellsNumbersAsPythonReprDoes) {
  // The pairs around the switch of notation matter most: 1e15 is written out while 1e16 gets an
  // exponent, and likewise 0.0001 against 1e-05. 0.1f shows its widened value, since the digits
  // must identify the double and not the float it came from. NaN loses its sign and payload.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {-12.0, "-12.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.0001, "0.0001"},
      {1e-5, "1e-05"},
      {0.5, "0.5"},
      {1700000000.123456, "1700000000.123456"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {200 * 3.3 / 255, "2.588235294117647"},
      {5e-324, "5e-324"},
      {-2.5e-310, "-2.5e-310"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}), "nan"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(csv::format_double(each.value), each.text) << each.text;
  }
}

// The values a recording holds, the edges of the format and random bit patterns all
// read back through strtod to the very same double.
TEST(CsvDouble, ReadsBackBitForBit) {
  std::vector<double> values = {0.0,
                                -0.0,
                                5e-324,
                                -5e-324,
                                DBL_MIN,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_EPSILON,
                                1e16,
                                1e15,
                                123456789012345678.0,
                                1e-5,
                                inf,
                                -inf,
                                std::nan(""),
                                1.0 / 3.0,
                                std::nextafter(1.0, 2.0)};
  // Every value a byte can give on the 3.3 scale; 200, for one, becomes 2.588235294117647.
  for (int byte = 0; byte < 256; ++byte) values.push_back(byte * 3.3 / 255);
  // A fixed seed gives the same bit patterns on each run, so a failure can be repeated.
  std::mt19937_64 random(20240305);
  std::uniform_real_distribution<float> imu(-2000.0f, 2000.0f);
  std::uniform_real_distribution<double> seconds(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    values.push_back(static_cast<double>(imu(random)));
    values.push_back(1.7e9 + seconds(random) * 1e6);
  }
  // Raw 64-bit patterns reach subnormals, huge values and NaNs. About one in 2048 has the exponent
  // of infinity or NaN, so same_double has to take one NaN for another: the text "nan" keeps no
  // payload.
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<double>(random()));

  for (const double value : values) {
    const std::string text = csv::format_double(value);
    // Callers size their buffers by this constant, as the whole number test below does, so no
    // spelling may be longer.
    ASSERT_LE(text.size(), csv::max_number_chars) << text;
    ASSERT_TRUE(same_double(parse_double(text), value))
        << text << " from bits " << std::bit_cast<std::uint64_t>(value);
  }
}

TEST(CsvDouble, ReadsBackEveryWrittenSpellingExactly) {
  std::vector<double> values = {0.0,
                                -0.0,
                                3.0,
                                1e16,
                                1e-5,
                                5e-324,
                                -DBL_MAX,
                                DBL_MIN,
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<double>(random()));
  for (const double value : values) {
    const std::string text = csv::format_double(value);
    const std::optional<double> read = csv::read_double(text);
    ASSERT_TRUE(read.has_value()) << text;
    // NaN equals nothing, itself included, and its payload is not in the text, so only its being
    // NaN is checked.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(*read)) << text;
    } else {
      EXPECT_TRUE(same_double(*read, value)) << text;
    }
  }
}

TEST(CsvDouble, RefusesWhatTheProgramNeverWrites) {
  // Several of these are numbers to strtod: the leading space, the plus sign, the hexadecimal
  // form, "infinity". "1e999" is too large for a double and must not turn into inf. "1.0\r" means
  // that a carriage return has to be removed before the field is read.
  for (const char* text : {"", " 1.0", "1.0 ", "+1.0", "NaN", "-nan", "nan(1)", "Inf", "infinity",
                           "1.0x", "0x1p3", "1,0", "one", "1e999", "--1", "1.0\r"}) {
    EXPECT_FALSE(csv::read_double(text).has_value()) << "'" << text << "'";
  }
}

TEST(CsvWholeNumber, HasNoDecimalPoint) {
  // LLONG_MIN is the edge case: its positive counterpart does not fit in a long long, so negating
  // it first would overflow. Its text takes 20 characters.
  const struct {
    long long value;
    const char* text;
  } cases[] = {{0, "0"}, {3, "3"}, {-12, "-12"}, {LLONG_MIN, "-9223372036854775808"}};
  for (const auto& each : cases) {
    char buffer[csv::max_number_chars];
    // The string is built from what the return value marks as written, so no terminating null is
    // relied on.
    EXPECT_EQ(std::string(buffer, csv::write_whole_number(buffer, each.value)), each.text);
  }
}

}  // namespace
}  // namespace vemora
