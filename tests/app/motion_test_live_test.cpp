// The Motion Test on the real window against a simulated wearer who performs each
// prompted gesture after a reaction time: the test knows the true answer, so the figures
// can be checked against it. Stop ends a Motion Test as it ends a live test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/control/motion_test.h"
#include "motion_test_dialog.h"
#include "motion_test_run.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::LiveTest;

const std::vector<std::string> motion_gestures{"closed", "extension", "flexion"};

// Tells the simulated wearer each prompted gesture: pattern i is the i-th trained gesture.
class WearerProbe : public testing::RecordingProbe {
 public:
  WearerProbe(sim::ArmbandSimulator*& simulator, std::map<int, int>& pattern_of)
      : simulator_(simulator), pattern_of_(pattern_of) {}
  void motion_trial_started(int gesture_class) override {
    simulator_->prompt(pattern_of_.at(gesture_class));
  }

 private:
  sim::ArmbandSimulator*& simulator_;
  std::map<int, int>& pattern_of_;
};

class MotionTestLiveTest : public LiveTest {
 protected:
  // Recorded from the simulator (gesture i of the recording is its pattern i) and trained
  // by Train Model on FMG, as an operator would; the wearer is prompted through the probe.
  void trained_for_wearer(sim::SimulatorOptions options) {
    options.frames_per_second = testing::session_frames_per_second;
    start_simulator(options);
    simulator_ptr = simulator.get();
    open_window();
    connect_armband();
    calibrate();
    record(motion_gestures, "1");
    click(window->pushButtonTrainModel);
    ASSERT_TRUE(window->tabTesting->isEnabled()) << "Train Model did not open the Testing tab";
    ASSERT_TRUE(wait_for_jobs());
    const std::vector<std::string> order = in_list_order(motion_gestures);
    {
      std::lock_guard lock(window->session_mutex_);
      for (const auto& [gesture_class, name] : window->classification_definition) {
        const auto at = std::find(order.begin(), order.end(), name);
        pattern_of[gesture_class] = static_cast<int>(at - order.begin());
      }
    }
    window->live_test_probe = &wearer;
    clear_console();
  }

  static MotionTestChoice choice(std::size_t trials, std::chrono::milliseconds limit,
                                 std::size_t completion) {
    MotionTestChoice choice;
    choice.settings = {trials, limit, completion};
    choice.count_in = 200ms;
    choice.seed = 7;
    return choice;
  }

  bool motion_test_over(std::chrono::milliseconds deadline = 120s) {
    return wait_for([&] { return !window->motion_test_running_.load(); }, deadline) &&
           wait_for_jobs();
  }

  std::optional<MotionTestResult> result() const {
    std::lock_guard lock(window->session_mutex_);
    return window->data_struct.motion_test;
  }

  const MotionSummary& summary_of(const MotionTestResult& result, const std::string& gesture) {
    const auto found = std::find_if(result.per_gesture.begin(), result.per_gesture.end(),
                                    [&](const MotionSummary& s) { return s.gesture == gesture; });
    EXPECT_NE(found, result.per_gesture.end()) << gesture;
    return *found;
  }

  sim::ArmbandSimulator* simulator_ptr = nullptr;
  std::map<int, int> pattern_of;  // class -> the simulator's pattern
  WearerProbe wearer{simulator_ptr, pattern_of};
};

TEST_F(MotionTestLiveTest, AWearerWhoFollowsCompletesEveryTrialAfterTheReactionTime) {
  sim::SimulatorOptions options;
  options.reaction_time = 300ms;
  trained_for_wearer(options);
  window->run_motion_test(choice(2, 5s, 10));
  ASSERT_TRUE(motion_test_over());

  const std::optional<MotionTestResult> motion = result();
  ASSERT_TRUE(motion);
  EXPECT_FALSE(motion->stopped);
  ASSERT_EQ(motion->trials.size(), 6u);
  EXPECT_EQ(motion->overall.completed, 6u);
  for (const TrialResult& trial : motion->trials) {
    SCOPED_TRACE(trial.number);
    EXPECT_TRUE(trial.completed);
    ASSERT_TRUE(trial.selection_seconds);
    // From the second trial on the wearer holds another gesture at the go (no gesture is
    // prompted twice in a row): nothing can be right before the reaction time is over.
    if (trial.number > 1) {
      EXPECT_GE(*trial.selection_seconds, 0.3);
    }
    EXPECT_GE(*trial.completion_seconds, *trial.selection_seconds);
  }
  for (const std::string& gesture : motion_gestures) {
    EXPECT_EQ(summary_of(*motion, gesture).completion_rate(), 1.0) << gesture;
  }
  // Its lines, the dialog and no testing log of its own.
  EXPECT_TRUE(console_line_starting("Motion Test 'closed': 2 of 2 completed (100.0 %)"));
  EXPECT_TRUE(window->motion_test_dialog->isVisible());
  EXPECT_FALSE(tested());
  EXPECT_TRUE(window->pushButtonStartTesting->isEnabled());
  EXPECT_FALSE(window->pushButtonStopTesting->isEnabled());
  EXPECT_EQ(commands_received(simulator->received_commands()).back(), '3');
}

TEST_F(MotionTestLiveTest, AGestureTheWearerNeverPerformsIsNeverCompleted) {
  sim::SimulatorOptions options;
  options.reaction_time = 100ms;
  options.never_performs = {1};
  trained_for_wearer(options);
  window->run_motion_test(choice(1, 2s, 10));
  ASSERT_TRUE(motion_test_over());
  const std::optional<MotionTestResult> motion = result();
  ASSERT_TRUE(motion);
  // Pattern i is the i-th gesture recorded, in the list's order.
  const std::vector<std::string> order = in_list_order(motion_gestures);
  EXPECT_EQ(summary_of(*motion, order[1]).completion_rate(), 0.0);
  EXPECT_EQ(summary_of(*motion, order[0]).completion_rate(), 1.0);
  EXPECT_EQ(summary_of(*motion, order[2]).completion_rate(), 1.0);
}

TEST_F(MotionTestLiveTest, StopEndsItAsItEndsALiveTest) {
  trained_for_wearer({});
  window->run_motion_test(choice(3, 5s, 1000));  // no trial completes by itself
  ASSERT_TRUE(wait_for([&] { return console_line_starting("Motion Test: trial 2 of 9").has_value(); },
                       60s));
  press_stop();
  ASSERT_TRUE(motion_test_over());
  const std::optional<MotionTestResult> motion = result();
  ASSERT_TRUE(motion);
  EXPECT_TRUE(motion->stopped);
  EXPECT_EQ(motion->trials.size(), 1u) << "the trial cut short is left out";
  EXPECT_FALSE(window->TEST_ONGOING.load());
  EXPECT_TRUE(window->pushButtonStartTesting->isEnabled());
  EXPECT_TRUE(window->tabRecord->isEnabled());
  EXPECT_FALSE(tested()) << "a Motion Test leaves the testing log's flag alone";
  EXPECT_EQ(commands_received(simulator->received_commands()).back(), '3');
}

TEST_F(MotionTestLiveTest, RefusedWithoutAModel) {
  start_simulator();
  open_window();
  connect_armband();
  clear_console();
  window->run_motion_test(choice(1, 1s, 1));
  EXPECT_EQ(console_lines(), std::vector<std::string>{
                                 "The Motion Test needs a trained model: train one or load a "
                                 "model first."});
  EXPECT_FALSE(window->motion_test_running_.load());
}

TEST_F(MotionTestLiveTest, RefusedWhileALiveTestRuns) {
  trained_for_wearer({});
  press_start();
  ASSERT_TRUE(wait_for_log(1));
  window->run_motion_test(choice(1, 1s, 1));
  EXPECT_TRUE(console_has("A test runs: stop it before starting a Motion Test."));
  EXPECT_FALSE(window->motion_test_running_.load());
  press_stop();
  expect_stopped();
  EXPECT_FALSE(result());
}

}  // namespace
}  // namespace vemora
