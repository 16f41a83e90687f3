#pragma once
// The Motion Test: how well the post-processed decisions control something online. Each
// trained gesture is prompted trials_per_gesture times in a shuffled order; in each trial
// the wearer has up to time_limit to make the decisions name the prompted gesture. A
// trial's figures: the selection time (to the first correct decision), the completion time
// (to the K-th correct decision; the trial is completed when it comes within the limit)
// and the real-time accuracy (correct decisions among all its decisions, "no gesture"
// counting as a decision that is not correct). The job that shows the pictures and reads
// the stream feeds a MotionTrial; the figures of every trial are then summed up per
// gesture and overall.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/control/decision_filter.h"

namespace vemora {

struct MotionTestSettings {
  std::size_t trials_per_gesture = 3;
  std::chrono::milliseconds time_limit{5000};
  std::size_t completion_decisions = 20;  // K; below 1 counts as 1
};

// The classes to prompt, each trials_per_gesture times, shuffled by a generator seeded with
// `seed` (the same seed gives the same order on every platform), never the same class twice
// in a row when the classes allow it (with two or more classes they always do): a wearer
// still holding the last gesture would otherwise "select" the next one at once. A class
// listed twice is prompted as one.
std::vector<int> motion_test_order(const std::vector<int>& classes, std::size_t trials_per_gesture,
                                   std::uint32_t seed);

struct TrialResult {
  std::size_t number = 0;  // 1-based position in the order
  int gesture_class = 0;
  std::string gesture;  // its name
  std::optional<double> selection_seconds;
  std::optional<double> completion_seconds;
  bool completed = false;
  std::size_t decisions = 0;
  std::size_t correct = 0;
  double accuracy() const;  // correct / decisions, 0 without decisions
};

// One trial under way: fed the post-processed decisions with their time since the
// trial's start (steady clock, seconds); says when the trial is over.
class MotionTrial {
 public:
  MotionTrial(std::size_t number, int gesture_class, std::string gesture,
              MotionTestSettings settings);

  // Counts one decision `elapsed_seconds` after the start. Returns true once the trial is
  // over (the K-th correct decision, or a decision at or past the time limit: a decision
  // past the limit is not counted). A decision after the end is ignored.
  bool add(const Decision& decision, double elapsed_seconds);
  // True when `elapsed_seconds` is at or past the time limit (the job asks it between
  // decisions, since a stream that stalls brings none).
  bool timed_out(double elapsed_seconds) const;
  bool over() const { return over_; }
  const TrialResult& result() const { return result_; }

 private:
  double limit_seconds_;
  std::size_t needed_;  // correct decisions that complete the trial
  TrialResult result_;
  bool over_ = false;
};

struct MotionSummary {  // one gesture's, or all together ("overall")
  std::string gesture;  // name, or "overall"
  std::size_t trials = 0;
  std::size_t completed = 0;
  double completion_rate() const;                 // completed / trials, 0 without trials
  std::optional<double> mean_selection_seconds;   // over the trials with a correct decision
  std::optional<double> mean_completion_seconds;  // over the completed trials
  std::size_t decisions = 0;
  std::size_t correct = 0;
  double realtime_accuracy() const;  // correct / decisions, 0 without decisions
};

struct MotionTestResult {
  std::vector<TrialResult> trials;         // in the order run
  std::vector<MotionSummary> per_gesture;  // by class number
  MotionSummary overall;
  MotionTestSettings settings;
  // Ended by Stop before the last trial (the trial under way at Stop is not in `trials`).
  bool stopped = false;
};

MotionTestResult summarize_motion_test(std::vector<TrialResult> trials, MotionTestSettings settings,
                                       bool stopped);

// Plain console lines: how many trials ran (and that Stop ended the test early, when it
// did), then one line per gesture and one overall, e.g.
// "Motion Test 'fist': 3 of 3 completed (100.0 %), selection 0.62 s, completion 1.48 s,
// real-time accuracy 91.3 %" ("selection -" / "completion -" when there is no figure).
std::vector<std::string> motion_test_lines(const MotionTestResult& result);

}  // namespace vemora
