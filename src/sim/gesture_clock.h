#pragma once
// Which gesture the simulated wearer holds by the schedule of the simulator options,
// driven by the starts of transmission, the frames streamed and the ends of session (a
// prompted wearer, simulated_wearer.h, leads instead until released).
#include <cstdint>

#include "sim/armband_simulator.h"

namespace vemora::sim {

class GestureClock {
 public:
  // `frames_per_cycle`: frames streamed per gesture under cycle_while_streaming (>= 1).
  GestureClock(GestureSchedule schedule, int first_gesture, int gesture_count,
               std::uint64_t frames_per_cycle);

  void on_start();        // "2"
  void on_frame_sent();   // one frame of streaming time has passed
  void on_session_end();  // "6": the next session starts the schedule over

  // The gesture the next frame carries, 0..gesture_count-1.
  int current() const;

 private:
  GestureSchedule schedule_;
  int first_;
  int count_;
  std::uint64_t frames_per_cycle_;
  std::uint64_t starts_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace vemora::sim
