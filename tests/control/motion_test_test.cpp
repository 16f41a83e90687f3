// The Motion Test's figures: a trial fed the post-processed decisions with their times,
// the shuffled order of the prompts, the summary per gesture and overall, and the lines
// printed on the console.
#include "core/control/motion_test.h"
#include "support/motion_trials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vemora {
namespace {

// Feeds timed decisions to single trials, checks the order in which gestures are prompted, and
// sums finished trials into figures and console lines. A trial counts decisions until enough are
// correct or its time is up, and its result is what the summary takes. The summary groups results
// by gesture and over all trials, and the lines are printed from that summary. The order is tested
// apart from the trials, since it depends only on the classes, the trial count and the seed.
constexpr Decision no_gesture = std::nullopt;

// The time is in seconds since the trial began, on the same scale as the limit, so 1.0 meets a
// limit of 1000 ms.
struct TimedDecision {
  Decision decision;
  double elapsed;
};

// The expected end of a trial. Selection is the time of the first correct decision, completion
// that of the K-th; either stays empty when it did not happen.
struct TrialOutcome {
  std::size_t over_after;  // the 1-based decision after which add() says over, 0 for never
  std::optional<double> selection;
  std::optional<double> completion;
  std::size_t decisions;
  std::size_t correct;
};

struct TrialCase {
  std::string name;
  std::vector<TimedDecision> decisions;  // fed in order to a trial of class 2
  TrialOutcome expected;
};

// K = 3 within 1 s keeps the sequences short.
TEST(MotionTrial, CountsDecisionsAsTheTableSays) {
  // K is the last field: the settings {2, 2500 ms, 10} further down print as 10 correct decisions
  // within 2.5 s.
  const MotionTestSettings settings{3, std::chrono::milliseconds(1000), 3};
  const std::optional<double> never;
  // The correct decisions need not follow each other. In the first row they come at 0.2, 0.3 and
  // 0.5 with a no gesture between, and the third completes the trial. In the limit row the
  // decision at 1.0 ends the trial but is not counted, leaving 3 decisions, 2 of them correct.
  const std::vector<TrialCase> cases = {
      {"completed at the K-th correct decision",
       {{1, 0.1}, {2, 0.2}, {2, 0.3}, {no_gesture, 0.4}, {2, 0.5}},
       {5, 0.2, 0.5, 5, 3}},
      {"decisions after the end are ignored",
       {{2, 0.1}, {2, 0.2}, {2, 0.3}, {2, 0.4}, {1, 0.45}},
       {3, 0.1, 0.3, 3, 3}},
      {"the time limit reached: the decision at the limit is not counted",
       {{2, 0.1}, {1, 0.5}, {2, 0.99}, {2, 1.0}, {2, 1.1}},
       {4, 0.1, never, 3, 2}},
      {"a decision past the limit ends the trial uncounted",
       {{1, 0.2}, {2, 1.7}},
       {2, never, never, 1, 0}},
      {"no correct decision before the stream stopped",
       {{1, 0.1}, {3, 0.2}, {1, 0.3}},
       {0, never, never, 3, 0}},
      {"no gesture is a decision that is not correct",
       {{no_gesture, 0.1}, {no_gesture, 0.2}, {2, 0.3}, {no_gesture, 0.4}},
       {0, 0.3, never, 4, 1}},
  };
  for (const TrialCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionTrial trial(4, 2, "pinch", settings);
    std::size_t over_after = 0;
    for (std::size_t i = 0; i < c.decisions.size(); ++i) {
      const bool over = trial.add(c.decisions[i].decision, c.decisions[i].elapsed);
      // Only the first decision that ends the trial is kept, as i + 1 because 0 stands for a trial
      // that did not end.
      if (over && over_after == 0) over_after = i + 1;
      if (over_after != 0) {
        EXPECT_TRUE(over) << "over stays over";
      }
    }
    const TrialResult& result = trial.result();
    EXPECT_EQ(over_after, c.expected.over_after);
    EXPECT_EQ(result.selection_seconds, c.expected.selection);
    EXPECT_EQ(result.completion_seconds, c.expected.completion);
    // A trial counts as completed exactly when it has a completion time.
    EXPECT_EQ(result.completed, c.expected.completion.has_value());
    EXPECT_EQ(result.decisions, c.expected.decisions);
    EXPECT_EQ(result.correct, c.expected.correct);
    EXPECT_EQ(result.number, 4u);
    EXPECT_EQ(result.gesture_class, 2);
    EXPECT_EQ(result.gesture, "pinch");
  }
}

TEST(MotionTrial, TimesOutAtTheLimitAndHasNoAccuracyWithoutDecisions) {
  MotionTrial trial(1, 1, "fist", MotionTestSettings{3, std::chrono::milliseconds(5000), 20});
  // The limit itself is already too late. Asking takes only a time, so a trial can run out while
  // no decisions arrive.
  EXPECT_FALSE(trial.timed_out(4.999));
  EXPECT_TRUE(trial.timed_out(5.0));
  EXPECT_EQ(trial.result().accuracy(), 0.0);
  // These still count although timed_out answered true above: the question alone does not end the
  // trial. Two of the four are class 1, hence 0.5.
  trial.add(1, 1.0);
  trial.add(2, 1.1);
  trial.add(no_gesture, 1.2);
  trial.add(1, 1.3);
  EXPECT_DOUBLE_EQ(trial.result().accuracy(), 0.5);
}

std::map<int, std::size_t> counts_of(const std::vector<int>& order) {
  std::map<int, std::size_t> counts;
  for (int gesture_class : order) ++counts[gesture_class];
  return counts;
}

bool has_immediate_repeat(const std::vector<int>& order) {
  return std::adjacent_find(order.begin(), order.end()) != order.end();
}

// Many seeds and shapes, since a greedy shuffle fails only on some draws (the last two
// prompts left being of one class).
TEST(MotionTestOrder, EveryClassTrialsTimesAndNeverTwiceInARow) {
  // Two classes are the tightest set, as the prompts can only alternate. The last set is unsorted
  // and has gaps, so class numbers cannot be taken for positions.
  const std::vector<std::vector<int>> class_sets = {{1, 2}, {1, 2, 3}, {4, 1, 7, 2, 9}};
  for (const std::vector<int>& classes : class_sets) {
    for (std::size_t trials : {1u, 2u, 3u, 5u}) {
      for (std::uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(::testing::Message()
                     << classes.size() << " classes, " << trials << " trials, seed " << seed);
        const std::vector<int> order = motion_test_order(classes, trials, seed);
        ASSERT_EQ(order.size(), classes.size() * trials);
        // A class missing from the order is read as 0 by the map and fails here. Together with the
        // size check this also rules out classes that were not asked for.
        for (int gesture_class : classes) EXPECT_EQ(counts_of(order)[gesture_class], trials);
        ASSERT_FALSE(has_immediate_repeat(order));
      }
    }
  }
}

TEST(MotionTestOrder, TheSeedMakesTheOrder) {
  const std::vector<int> classes = {1, 2, 3, 4};
  EXPECT_EQ(motion_test_order(classes, 3, 42), motion_test_order(classes, 3, 42));
  std::size_t different = 0;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    if (motion_test_order(classes, 3, seed) != motion_test_order(classes, 3, 0)) ++different;
  }
  // Chance may let a seed or two give the same order as seed 0, so up to 2 of the 20 are allowed
  // to.
  EXPECT_GE(different, 18u);
  // Every first prompt turns up: the shuffle is not stuck on the classes' order.
  std::map<int, std::size_t> firsts;
  for (std::uint32_t seed = 0; seed < 200; ++seed) ++firsts[motion_test_order(classes, 3, seed)[0]];
  EXPECT_EQ(firsts.size(), 4u);
}

TEST(MotionTestOrder, OneClassRepeatsAndNothingGivesNothing) {
  // With a single class the rule against repeats cannot hold, and the full number of trials wins.
  EXPECT_EQ(motion_test_order({5}, 3, 7), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(motion_test_order({5, 5, 6}, 2, 7).size(), 4u);  // a class listed twice is one
  EXPECT_TRUE(motion_test_order({}, 3, 7).empty());
  EXPECT_TRUE(motion_test_order({1, 2}, 0, 7).empty());
}

// Two gestures, the later class run first: "open" (class 3) completes twice and fails
// once without any correct decision; "fist" (class 1) completes once, fails once with a
// selection, and once without.
std::vector<TrialResult> six_trials() {
  // The arguments are number, class, gesture, selection, completion, decisions and correct
  // decisions. The numbers run across both gestures, as in a shuffled test.
  return {
      testing::motion_trial(1, 3, "open", 0.5, 1.5, 25, 20),
      testing::motion_trial(2, 1, "fist", 0.25, 1.25, 20, 20),
      testing::motion_trial(3, 3, "open", std::nullopt, std::nullopt, 100, 0),
      testing::motion_trial(4, 1, "fist", 1.0, std::nullopt, 100, 10),
      testing::motion_trial(5, 3, "open", 1.0, 2.5, 40, 20),
      testing::motion_trial(6, 1, "fist", std::nullopt, std::nullopt, 60, 0),
  };
}

TEST(MotionTestSummary, MeansAndRatesPerGestureAndOverall) {
  const MotionTestResult result = summarize_motion_test(six_trials(), {}, false);
  ASSERT_EQ(result.trials.size(), 6u);
  ASSERT_EQ(result.per_gesture.size(), 2u);

  // The gestures are sorted by class, not by first appearance: open ran first but is class 3.
  const MotionSummary& fist = result.per_gesture[0];  // class 1 first
  EXPECT_EQ(fist.gesture, "fist");
  EXPECT_EQ(fist.trials, 3u);
  EXPECT_EQ(fist.completed, 1u);
  EXPECT_DOUBLE_EQ(fist.completion_rate(), 1.0 / 3.0);
  // The mean is over the trials that have a selection. Trial 4 has one without completing and
  // counts; trial 6 has none and is left out rather than taken as 0.
  EXPECT_DOUBLE_EQ(*fist.mean_selection_seconds, (0.25 + 1.0) / 2);
  EXPECT_DOUBLE_EQ(*fist.mean_completion_seconds, 1.25);
  EXPECT_EQ(fist.decisions, 180u);
  EXPECT_EQ(fist.correct, 30u);
  // Decisions are pooled before dividing: 30 of 180 is 16.7 %, while the mean of the three trials'
  // own accuracies, 100, 10 and 0 %, would be 36.7 %.
  EXPECT_DOUBLE_EQ(fist.realtime_accuracy(), 30.0 / 180.0);

  const MotionSummary& open = result.per_gesture[1];
  EXPECT_EQ(open.gesture, "open");
  EXPECT_EQ(open.completed, 2u);
  EXPECT_DOUBLE_EQ(*open.mean_selection_seconds, 0.75);
  EXPECT_DOUBLE_EQ(*open.mean_completion_seconds, 2.0);
  EXPECT_DOUBLE_EQ(open.realtime_accuracy(), 40.0 / 165.0);

  const MotionSummary& overall = result.overall;
  EXPECT_EQ(overall.gesture, "overall");
  EXPECT_EQ(overall.trials, 6u);
  EXPECT_EQ(overall.completed, 3u);
  EXPECT_DOUBLE_EQ(overall.completion_rate(), 0.5);
  EXPECT_DOUBLE_EQ(*overall.mean_selection_seconds, (0.5 + 0.25 + 1.0 + 1.0) / 4);
  // Taken over the trials, not over the gestures' means: 5.25 / 3 = 1.75 s, where averaging 1.25
  // and 2.0 would give 1.625 s.
  EXPECT_DOUBLE_EQ(*overall.mean_completion_seconds, (1.5 + 1.25 + 2.5) / 3);
  EXPECT_EQ(overall.decisions, 345u);
  EXPECT_EQ(overall.correct, 70u);
}

TEST(MotionTestSummary, NoTrialsGiveZeroSharesAndNoTimes) {
  const MotionTestResult result = summarize_motion_test({}, {}, true);
  EXPECT_TRUE(result.per_gesture.empty());
  EXPECT_EQ(result.overall.trials, 0u);
  EXPECT_EQ(result.overall.completion_rate(), 0.0);
  EXPECT_EQ(result.overall.realtime_accuracy(), 0.0);
  // An absent time stays empty, since a mean of 0 s would read as an instant selection; the rates
  // are plain zeros instead.
  EXPECT_FALSE(result.overall.mean_selection_seconds);
  EXPECT_FALSE(result.overall.mean_completion_seconds);
  EXPECT_TRUE(result.stopped);
}

TEST(MotionTestLines, AFullTestThenOneStoppedEarly) {
  // The empty settings are the defaults, which the first line shows as 20 correct decisions within
  // 5 s. Fist's mean selection is exactly 0.625 s and prints as 0.62, the tie going to the even
  // digit.
  const MotionTestResult full = summarize_motion_test(six_trials(), {}, false);
  EXPECT_EQ(
      motion_test_lines(full),
      (std::vector<std::string>{
          "Motion Test: 6 trials ran (a trial completes with 20 correct decisions within 5 s)",
          "Motion Test 'fist': 1 of 3 completed (33.3 %), selection 0.62 s, completion "
          "1.25 s, real-time accuracy 16.7 %",
          "Motion Test 'open': 2 of 3 completed (66.7 %), selection 0.75 s, completion "
          "2.00 s, real-time accuracy 24.2 %",
          "Motion Test overall: 3 of 6 completed (50.0 %), selection 0.69 s, completion "
          "1.75 s, real-time accuracy 20.3 %",
      }));

  // Trial 3, with 100 decisions and none correct, gives both missing times, printed as "-". A
  // single trial also checks the singular wording.
  std::vector<TrialResult> one = {six_trials()[2]};
  const MotionTestSettings quick{2, std::chrono::milliseconds(2500), 10};
  EXPECT_EQ(motion_test_lines(summarize_motion_test(one, quick, true)),
            (std::vector<std::string>{
                "Motion Test: 1 trial ran before Stop ended it early (a trial completes with 10 "
                "correct decisions within 2.5 s)",
                "Motion Test 'open': 0 of 1 completed (0.0 %), selection -, completion -, "
                "real-time accuracy 0.0 %",
                "Motion Test overall: 0 of 1 completed (0.0 %), selection -, completion -, "
                "real-time accuracy 0.0 %",
            }));
  // With no trials only the heading remains, without an overall line of zeros.
  EXPECT_EQ(motion_test_lines(summarize_motion_test({}, quick, true)),
            (std::vector<std::string>{"Motion Test: 0 trials ran before Stop ended it early (a "
                                      "trial completes with 10 correct decisions within 2.5 s)"}));
}

}  // namespace
}  // namespace vemora
