/*
 * Checks exact output, character for character, for the byte-string and list formatters and for
 * captured console text, and checks the names, positions and selection of the sample columns.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/armband/columns.h"
#include "core/console.h"

namespace vemora {
namespace {

// Single quotes enclose the text unless it holds a single quote and no double quote; with both,
// single quotes stay outside and the inner one is escaped.
TEST(ByteString, MatchesTheConsoleNotation) {
  // The zero byte is built by count because a "\0" literal would convert to an empty string.
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"A", "b'A'"},          {"", "b''"},         {std::string(1, '\0'), "b'\\x00'"},
      {"\\", "b'\\\\'"},      {"'", "b\"'\""},     {"\n", "b'\\n'"},
      {"\t", "b'\\t'"},       {"\r", "b'\\r'"},    {"\x7f", "b'\\x7f'"},
      {"\xff", "b'\\xff'"},   {"\"", "b'\"'"},     {"'\"", "b'\\'\"'"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(text::byte_string(each.bytes), each.shown) << each.shown;
  }
}

TEST(QuotedList, BracketsAndQuotes) {
  EXPECT_EQ(text::quoted_list({}), "[]");
  EXPECT_EQ(text::quoted_list({"/dev/rfcomm0", "/tmp/x"}), "['/dev/rfcomm0', '/tmp/x']");
  EXPECT_EQ(text::class_mapping({{1, "closed"}, {2, "flexion"}}), "{1: 'closed', 2: 'flexion'}");
}

TEST(Columns, HeaderOrderAndGroups) {
  ASSERT_EQ(header.size(), column_count);
  EXPECT_EQ(header.front(), "FSR_1");
  EXPECT_EQ(header[8], "GRAVITY_X");
  EXPECT_EQ(header[19], "EULER_ANGLE_Z");
  EXPECT_EQ(header[t_column], "t");
  EXPECT_EQ(header_imu.size(), imu_count);
  EXPECT_EQ(column_index("LINEAR_ACCELERATION_Y"), 15u);
  EXPECT_FALSE(column_index("class").has_value());
  // The fixed group order holds whatever was ticked.
  const ColumnList chosen = chosen_columns({true, false, false, false, true});
  // Eight FSR columns plus three Euler angles make 11; stopping here on a mismatch protects the
  // indexing below.
  ASSERT_EQ(chosen.size(), 11u);
  EXPECT_EQ(chosen[7], "FSR_8");
  EXPECT_EQ(chosen[8], "EULER_ANGLE_X");
  EXPECT_EQ(chosen_columns({true, true, true, true, true}).size(), 20u);
}

TEST(Console, CaptureTakesWholeLines) {
  console::Capture capture;
  console::print("Bytes in waiting 1: {}", 208);
  console::line("[]\n");
  // line() adds its own newline even after text that ends in one, hence the blank last line.
  EXPECT_EQ(capture.text(), "Bytes in waiting 1: 208\n[]\n\n");
}

}  // namespace
}  // namespace vemora
