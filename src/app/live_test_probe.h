#pragma once
// Hooks into the live test loop for the window's tests: which thread reads each frame, a
// pass held still right after its read, each picture set, and each Motion Test prompt.
// The program itself sets none, and then the test loop pays one pointer test per frame. (Measuring programs need
// none of it: bench/live_test_measure watches the window from outside.)
#include <chrono>
#include <cstddef>

namespace vemora {

class LiveTestProbe {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~LiveTestProbe() = default;

  // Test job: a frame read returned `rows` rows (20, or none after a short read) at `at`.
  virtual void frame_read(std::size_t rows, TimePoint at) = 0;

  // GUI thread, right after set_image showed a prediction's picture. `last_frame_at` is
  // when the read of the window's last frame returned.
  virtual void picture_set(TimePoint last_frame_at) = 0;

  // Test job: a Motion Test trial prompting class `gesture_class` starts counting now (its
  // count-in is over). A simulated wearer is told here which gesture to perform.
  virtual void motion_trial_started(int gesture_class) { (void)gesture_class; }
};

}  // namespace vemora
