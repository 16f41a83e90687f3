#pragma once
// The wearer who follows prompts: told a gesture, it performs it once its reaction time
// has passed, answers a share of prompts with a wrong gesture, and never performs some
// gestures (prompted with one of them, it keeps holding what it held). Until its first
// prompt, and again once released, the gesture schedule leads; from a prompt on, the
// wearer holds what the frames carried then until its answer comes. The draws come from
// a generator of its own seeded by the simulator's seed, so one seed and one sequence of
// prompts give the same answers. Not thread-safe: the simulator guards it.
#include <chrono>
#include <optional>
#include <random>
#include <vector>

#include "sim/armband_simulator.h"

namespace vemora::sim {

class SimulatedWearer {
 public:
  using Clock = std::chrono::steady_clock;

  // The options are valid (validate()).
  explicit SimulatedWearer(const SimulatorOptions& options);

  // Prompted with `gesture` at `now`, while the schedule leads to `scheduled`. A prompt
  // whose answer is still to come replaces it. Throws std::invalid_argument for a gesture
  // out of range.
  void prompt(int gesture, Clock::time_point now, int scheduled);

  // The schedule leads again; an answer still to come is dropped.
  void release();

  // The gesture held at `now` while the schedule leads to `scheduled`.
  int holding(Clock::time_point now, int scheduled) const;

 private:
  // What the wearer does when prompted with `prompted` while holding `held`.
  int answer(int prompted, int held);
  int wrong_gesture(int prompted);

  struct Answer {
    int gesture;
    Clock::time_point from;
  };

  const std::chrono::milliseconds reaction_time_;
  const double error_share_;
  const int gesture_count_;
  std::vector<bool> performs_;  // by gesture
  std::mt19937 random_;
  std::optional<int> held_;  // since the last prompt; unset: the schedule leads
  std::optional<Answer> pending_;
};

}  // namespace vemora::sim
