// Post-processing of the live decisions: rejection below the threshold, then a majority
// vote over the last N judged decisions, a tie keeping the previous output.
#include "core/control/decision_filter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/control/control_figures.h"

namespace vemora {
namespace {

// Feeds short sequences of classifications to a DecisionFilter and compares its output after each
// one. An empty Decision, named none here, means no gesture and takes part in the vote like a
// class. The filter keeps past decisions, so each sequence needs a filter of its own and its order
// matters. The figures are then fed both the judged decision and the voted output, to compare
// stability before and after the vote.
constexpr Decision none = std::nullopt;

// Settings are the vote length and the rejection threshold, where nullopt rejects nothing. A
// window is a class and its confidence, and expected holds one output per window.
struct FilterCase {
  std::string name;
  ControlSettings settings;
  std::vector<Classification> windows;
  std::vector<Decision> expected;
};

TEST(DecisionFilter, VotesAndRejectsAsTheTableSays) {
  // Comparisons with NaN are false, so a plain "confidence < threshold" would let it pass; the
  // table demands its rejection even at threshold 0, which a confidence of 0 meets.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<FilterCase> cases = {
      {"both off: every prediction passes", {1, std::nullopt},
       {{1, -3.0}, {2, 0.1}, {1, 9.0}}, {1, 2, 1}},
      {"warm-up votes over the decisions there are", {5, std::nullopt},
       {{1, 1}, {2, 1}, {2, 1}, {1, 1}, {1, 1}, {1, 1}}, {1, 1, 2, 2, 1, 1}},
      {"a tie keeps the previous output", {3, std::nullopt},
       {{1, 1}, {1, 1}, {2, 1}, {3, 1}, {2, 1}}, {1, 1, 1, 1, 2}},
      {"a three-way tie keeps the previous output", {3, std::nullopt},
       {{1, 1}, {2, 1}, {3, 1}, {1, 1}}, {1, 1, 1, 1}},
      {"the oldest decision leaves the vote", {3, std::nullopt},
       {{1, 1}, {1, 1}, {2, 1}, {2, 1}, {3, 1}, {3, 1}}, {1, 1, 1, 2, 2, 3}},
      {"rejection: below the threshold is no gesture", {1, 0.5},
       {{1, 0.49}, {1, 0.5}, {2, 2.0}, {2, -1.0}}, {none, 1, 2, none}},
      {"a NaN confidence is rejected", {1, 0.0}, {{1, nan}, {1, 0.0}}, {none, 1}},
      {"all rejected: no gesture throughout", {5, 1.0},
       {{1, 0.2}, {2, 0.3}, {3, -0.5}, {1, 0.9}}, {none, none, none, none}},
      {"rejected decisions take part in the vote", {3, 1.0},
       {{2, 1.5}, {2, 0.1}, {2, 0.2}, {2, 1.1}, {2, 1.2}}, {2, 2, none, none, 2}},
      {"vote 15 holds through a short flicker", {15, std::nullopt},
       {{4, 1}, {4, 1}, {4, 1}, {1, 1}, {4, 1}, {1, 1}, {1, 1}}, {4, 4, 4, 4, 4, 4, 4}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A filter carried over from the previous case would still hold that case's votes.
    DecisionFilter filter(c.settings);
    std::vector<Decision> outputs;
    for (const Classification& window : c.windows) outputs.push_back(filter.add(window));
    EXPECT_EQ(outputs, c.expected);
  }
}

TEST(DecisionFilter, ATieAfterARejectionKeepsNoGesture) {
  DecisionFilter filter({3, 0.0});
  EXPECT_EQ(filter.add({1, -1.0}), none);  // rejected alone
  EXPECT_EQ(filter.add({2, 1.0}), none);   // tie (none, 2): the previous output stays
  // The judged decision is the one after rejection but before the vote, so it is 2 although the
  // output is none.
  EXPECT_EQ(filter.last_judged(), Decision{2});
}

TEST(ControlFigures, CountRejectionsAndInstabilityBeforeAndAfterTheVote) {
  ControlSettings settings{3, 0.5};
  DecisionFilter filter(settings);
  ControlFigures figures;
  // Judged: 1 1 none 1 2 1 -> 4 changes of 5; outputs: 1 1 1 1 1 1 -> none.
  for (const Classification& window :
       std::vector<Classification>{{1, 1}, {1, 1}, {3, 0.1}, {1, 1}, {2, 1}, {1, 1}}) {
    // add must come first, as last_judged then refers to this same window. At the fifth window the
    // vote holds none, 1 and 2, a tie that keeps 1.
    const Decision output = filter.add(window);
    figures.add(filter.last_judged(), output);
  }
  EXPECT_EQ(figures.decisions, 6u);
  EXPECT_EQ(figures.rejected, 1u);
  EXPECT_EQ(figures.before_vote.changes(), 4u);
  EXPECT_EQ(figures.after_vote.changes(), 0u);
  EXPECT_EQ(figures.line(settings),
            "Control (vote of 3, rejection below margin 0.5): 6 decisions, 16.7 % rejected, "
            "instability 80.0 % before the vote, 0.0 % after.");
  // Without decisions the shares are 0.0 instead of a division by zero.
  EXPECT_EQ(ControlFigures{}.line({}),
            "Control (no vote, no rejection): 0 decisions, 0.0 % rejected, instability 0.0 % "
            "before the vote, 0.0 % after.");
}

}  // namespace
}  // namespace vemora
