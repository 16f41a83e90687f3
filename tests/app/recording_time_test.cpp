// The recording-time field's text to whole seconds within the accepted range, and the
// row store of a gesture being recorded.
#include "recording_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "row_collector.h"

namespace vemora {
namespace {

struct TimeCase {
  std::string text;
  std::optional<int> seconds;
};

TEST(RecordingTimeTest, AcceptsWholeNumbersWithSignAndBlanksOnly) {
  const TimeCase cases[] = {
      {"5", 5},
      {"0", 0},
      {"-0", 0},
      {"+3", 3},
      {"-2", -2},
      {"007", 7},
      {"  12 ", 12},
      {"\t9\n", 9},
      {"2147483647", std::numeric_limits<int>::max()},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"5s", std::nullopt},
      {"5 5", std::nullopt},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"- 5", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(parse_recording_time(c.text), c.seconds) << "'" << c.text << "'";
  }
}

// Only whole numbers from 1 to 300 are recording times; the refusal names the range and
// quotes the text as typed.
TEST(RecordingTimeTest, TakesOneToThreeHundredSecondsAndRefusesTheRestInOneLine) {
  const TimeCase cases[] = {
      {"1", 1},
      {" 300 ", 300},
      {"+5", 5},
      {"0", std::nullopt},
      {"-0", std::nullopt},
      {"-3", std::nullopt},
      {"301", std::nullopt},
      {"100000", std::nullopt},
      {"2147483647", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(recording_seconds(c.text), c.seconds) << "'" << c.text << "'";
  }
  EXPECT_EQ(refused_recording_time_line(" -3"),
            "Recording time must be a whole number of seconds from 1 to 300: ' -3'");
}

SampleRows numbered_rows(int first, int count) {
  SampleRows rows(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)][0] = first + i;
  return rows;
}

// Rows keep their order across block boundaries, and the vector handed over holds no
// spare capacity: a long recording costs its rows and nothing more.
TEST(RowCollectorTest, HandsOverAllRowsInOrderWithExactCapacity) {
  RowCollector collector;
  int next = 0;
  // Frames of 20 rows do not divide the block size, so frames straddle blocks.
  const int frames = static_cast<int>(RowCollector::block_rows / 20) * 2 + 7;
  for (int frame = 0; frame < frames; ++frame) {
    collector.append(numbered_rows(next, 20));
    next += 20;
  }
  collector.append({});
  EXPECT_EQ(collector.size(), static_cast<std::size_t>(next));

  const SampleRows rows = collector.take();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(next));
  EXPECT_EQ(rows.capacity(), rows.size());
  for (int i = 0; i < next; ++i) ASSERT_EQ(rows[static_cast<std::size_t>(i)][0], i) << i;

  EXPECT_EQ(collector.size(), 0u);
  EXPECT_TRUE(collector.take().empty());
}

}  // namespace
}  // namespace vemora
