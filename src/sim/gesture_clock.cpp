/*
 * Counts starts and frames, and works out the gesture from the counts when asked, so calling
 * current() never moves the schedule.
 */
#include "sim/gesture_clock.h"

#include <algorithm>

namespace vemora::sim {

GestureClock::GestureClock(GestureSchedule schedule, int first_gesture, int gesture_count,
                           std::uint64_t frames_per_cycle)
    : schedule_(schedule),
      first_(first_gesture),
      count_(std::max(gesture_count, 1)),
      frames_per_cycle_(std::max<std::uint64_t>(frames_per_cycle, 1)) {}

void GestureClock::on_start() { ++starts_; }

void GestureClock::on_frame_sent() { ++frames_; }

void GestureClock::on_session_end() {
  starts_ = 0;
  frames_ = 0;
}

int GestureClock::current() const {
  std::uint64_t steps = 0;
  switch (schedule_) {
    case GestureSchedule::advance_on_start:
      // The first start keeps the first gesture: 0 or 1 starts give 0 steps, 3 give 2.
      steps = starts_ > 0 ? starts_ - 1 : 0;
      break;
    case GestureSchedule::cycle_while_streaming:
      steps = frames_ / frames_per_cycle_;
      break;
    case GestureSchedule::fixed:
      break;
  }
  const auto count = static_cast<std::uint64_t>(count_);
  // Brings a negative first gesture into range: with 5 gestures, -1 becomes 4.
  const auto first = static_cast<std::uint64_t>(first_ % count_ + count_) % count;
  return static_cast<int>((first + steps % count) % count);
}

}  // namespace vemora::sim
