// The hand-over from the reading threads to the output graph: rows become points, a
// graph that takes nothing loses only its oldest points, and the reader never stops.
#include "signal_feed.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vemora {
namespace {

// A frame of 20 rows, every value of column c equal to `base` + c, and a wall-clock time
// of its own.
SampleRows counting_frame(double base = 0.0, double wall_clock = 1.8e9) {
  SampleRows rows(20);
  for (SampleRow& row : rows) {
    for (std::size_t c = 0; c < column_count; ++c) row[c] = base + static_cast<double>(c);
    row[t_column] = wall_clock;
  }
  return rows;
}

// Pushes a counting frame at steady time `t`.
void push_counting_frame(SignalFeed& feed, double t, double base) {
  feed.push(counting_frame(base), t);
}

TEST(SignalFeed, AveragesTheRowsOfEachPointSpanAndHandsThemOverInOrder) {
  SignalFeed feed;
  // Two frames within one span, then one past it (which closes the first point), then
  // one more past that.
  push_counting_frame(feed, 100.000, 1.0);
  push_counting_frame(feed, 100.010, 3.0);
  push_counting_frame(feed, 100.030, 10.0);
  push_counting_frame(feed, 100.060, 20.0);
  feed.push({});  // a short read adds nothing

  std::vector<SignalPoint> points;
  EXPECT_EQ(feed.take(points), 0u);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[0][0], 2.0);
  EXPECT_DOUBLE_EQ(points[0][7], 9.0);
  EXPECT_NEAR(points[0][t_column], 100.005, 1e-9);
  EXPECT_DOUBLE_EQ(points[1][0], 10.0);
  EXPECT_NEAR(points[1][t_column], 100.030, 1e-9);

  // Taken points are not handed over again.
  std::vector<SignalPoint> again;
  feed.take(again);
  EXPECT_TRUE(again.empty());
}

// A graph that never takes anything: the reader goes on pushing, far past the ring's
// size, and never waits; the graph finds the newest points and the count of those lost.
TEST(SignalFeed, AFullRingDropsTheOldestPointsAndNeverHoldsTheReader) {
  constexpr std::size_t capacity = 16;
  SignalFeed feed(capacity);
  constexpr int frames = 20000;
  std::thread reader([&] {
    for (int i = 0; i < frames; ++i) push_counting_frame(feed, 1000.0 + 0.03 * i, i);
  });
  reader.join();  // returns: nothing in push waits for a taker

  std::vector<SignalPoint> points;
  const std::uint64_t lost = feed.take(points);
  ASSERT_EQ(points.size(), capacity);
  // Every frame but the last made a point (the last is still being summed).
  EXPECT_EQ(lost, static_cast<std::uint64_t>(frames - 1) - capacity);
  for (std::size_t p = 0; p < capacity; ++p) {
    const double expected_frame = static_cast<double>(frames - 1 - capacity + p);
    EXPECT_DOUBLE_EQ(points[p][0], expected_frame);
  }
}

// The graph takes while the reader pushes: every point made is either taken, in order,
// or counted lost; none is taken twice.
TEST(SignalFeed, TakingWhileTheReaderPushesLosesNothingUncounted) {
  SignalFeed feed(8);
  constexpr int frames = 5000;
  std::thread reader([&] {
    for (int i = 0; i < frames; ++i) push_counting_frame(feed, 0.03 * i, i);
  });
  std::vector<SignalPoint> points;
  std::uint64_t lost = 0;
  for (int i = 0; i < 200; ++i) lost += feed.take(points);
  reader.join();
  lost += feed.take(points);
  EXPECT_EQ(points.size() + lost, static_cast<std::size_t>(frames - 1));
  for (std::size_t p = 1; p < points.size(); ++p) EXPECT_LT(points[p - 1][0], points[p][0]);
}

// The wall clock set back an hour, then ahead a day, during a stream: the points still
// close at the pace the rows come, on a time axis without jumps.
TEST(SignalFeed, PointsFollowTheSteadyClockWhateverTheWallClockDoes) {
  SignalFeed feed;
  const double wall_clocks[] = {1.8e9, 1.8e9 - 3600.0, 1.8e9 - 3600.0 + 86400.0, 1.8e9};
  for (int i = 0; i < 4; ++i) feed.push(counting_frame(i, wall_clocks[i]), 50.0 + 0.03 * i);
  std::vector<SignalPoint> points;
  feed.take(points);
  ASSERT_EQ(points.size(), 3u);
  for (std::size_t p = 0; p < points.size(); ++p) {
    EXPECT_DOUBLE_EQ(points[p][0], static_cast<double>(p));
    EXPECT_NEAR(points[p][t_column], 50.0 + 0.03 * static_cast<double>(p), 1e-9);
  }
}

TEST(SignalFeed, StreamingOnlyWhileRowsCome) {
  SignalFeed feed;
  EXPECT_FALSE(feed.streaming());
  feed.push({});
  EXPECT_FALSE(feed.streaming()) << "a read without rows is no stream";
  feed.push(counting_frame());
  EXPECT_TRUE(feed.streaming(std::chrono::hours(1)));
  EXPECT_FALSE(feed.streaming(std::chrono::nanoseconds(0)));
}

}  // namespace
}  // namespace vemora
