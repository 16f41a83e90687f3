// The gesture schedule on its own: which gesture the next frame carries.
#include "sim/gesture_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemora::sim {
namespace {

// Events: 's' a start, 'f' a frame sent, 'e' the end of the session; after each event
// the expected current gesture.
struct ScheduleCase {
  const char* name;
  GestureSchedule schedule;
  int first;
  int count;
  std::uint64_t frames_per_cycle;
  std::string events;
  std::vector<int> expected;
};

class GestureClockTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(GestureClockTest, FollowsItsSchedule) {
  const ScheduleCase& c = GetParam();
  GestureClock clock(c.schedule, c.first, c.count, c.frames_per_cycle);
  ASSERT_EQ(c.events.size(), c.expected.size());
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    switch (c.events[i]) {
      case 's': clock.on_start(); break;
      case 'f': clock.on_frame_sent(); break;
      case 'e': clock.on_session_end(); break;
    }
    EXPECT_EQ(clock.current(), c.expected[i]) << "after event " << i << " '" << c.events[i] << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, GestureClockTest,
    ::testing::Values(
        // The first start keeps the first gesture; each later start moves on; frames do not.
        ScheduleCase{"start_gives_pattern_i_to_start_i", GestureSchedule::advance_on_start, 0, 8,
                     1, "sffsfsf", {0, 0, 0, 1, 1, 2, 2}},
        ScheduleCase{"start_wraps_modulo_count", GestureSchedule::advance_on_start, 1, 3, 1,
                     "ssss", {1, 2, 0, 1}},
        ScheduleCase{"start_begins_again_each_session", GestureSchedule::advance_on_start, 2, 5,
                     1, "ssesss", {2, 3, 2, 2, 3, 4}},
        ScheduleCase{"cycle_counts_streamed_frames", GestureSchedule::cycle_while_streaming, 0, 3,
                     2, "sffffffs", {0, 0, 1, 1, 2, 2, 0, 0}},
        ScheduleCase{"cycle_begins_again_each_session", GestureSchedule::cycle_while_streaming, 0,
                     4, 1, "sffefs", {0, 1, 2, 0, 1, 1}},
        ScheduleCase{"fixed_never_moves", GestureSchedule::fixed, 3, 8, 1, "sfsfes", {3, 3, 3, 3, 3, 3}},
        ScheduleCase{"first_gesture_beyond_count_wraps", GestureSchedule::fixed, 10, 4, 1, "s", {2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemora::sim
