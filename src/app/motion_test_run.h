#pragma once
// One Motion Test as the test loop runs it: for each prompt of the order, the gesture's
// picture with a count-in, then the trial, which counts the post-processed decisions
// until its K-th correct one or its time limit. The loop calls on_pass before each read
// and on_decision for each window; both run on the test job only.
//
// Console lines, per trial (the class number lets a script follow the prompts):
//   "Motion Test: trial 2 of 9, class 3 'fist': get ready"   the picture is shown
//   "Motion Test: trial 2 of 9, class 3 'fist': go"          the trial counts from here
//   "Motion Test: trial 2 of 9, class 3 'fist': completed in 1.48 s (first correct after
//    0.62 s, 28 decisions, 92.9 % correct)"          or "not completed within 5 s (...)"
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/control/decision_filter.h"
#include "core/control/motion_test.h"

namespace vemora {

class MainWindow;

// What the operator chose for a Motion Test.
struct MotionTestChoice {
  MotionTestSettings settings;
  std::chrono::milliseconds count_in{2000};
  std::optional<std::uint32_t> seed;  // nothing: a new order each time
};

class MotionTestRun {
 public:
  using Clock = std::chrono::steady_clock;

  // `order`: the classes to prompt, in turn; `gestures` names them.
  MotionTestRun(MainWindow& window, std::vector<int> order, std::map<int, std::string> gestures,
                const MotionTestChoice& choice);

  // Before each read: starts the next count-in, the trial after it, and ends a trial
  // whose time is up.
  void on_pass(Clock::time_point now);
  // A window's decision, its last frame read at `at`; counted while a trial runs.
  void on_decision(const Decision& decision, Clock::time_point at);

  bool began() const { return next_ > 0; }
  // Every trial of the order is done.
  bool finished() const { return next_ >= order_.size() && !go_at_; }
  // The trials done so far (a trial cut short by Stop is left out).
  MotionTestResult result() const;

 private:
  void prompt(const std::string& line);
  void get_ready(Clock::time_point now);
  void go(Clock::time_point now);
  void end_trial();
  std::string trial_name() const;
  double seconds_since_go(Clock::time_point at) const;

  MainWindow& window_;
  std::vector<int> order_;
  std::map<int, std::string> gestures_;
  MotionTestSettings settings_;
  std::chrono::milliseconds count_in_;

  std::size_t next_ = 0;  // the position in order_ of the next trial to get ready
  std::optional<Clock::time_point> go_at_;  // the count-in's end, once a trial is set up
  std::optional<MotionTrial> trial_;        // the trial that counts, after its go
  std::vector<TrialResult> done_;
};

}  // namespace vemora
