// The rejection curve and the vote figures, worked out by hand on a small set of
// held-out decisions.
#include "core/model/held_out_decisions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/control/control_settings.h"

namespace vemora {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Two blocks. Gesture 1, five windows named 1, 2, 1, 1, 1 (the second wrong); gesture 2,
// three windows named 2, 2, 1 (the last wrong), the second without a usable confidence.
const std::vector<HeldOutBlock> hand_blocks = {
    {{1, {1, 1.2}}, {1, {2, -0.3}}, {1, {1, 0.5}}, {1, {1, 0.8}}, {1, {1, 0.1}}},
    {{2, {2, 1.6}}, {2, {2, not_a_number}}, {2, {1, 0.6}}},
};

TEST(HeldOutDecisions, RejectionCurveByHand) {
  const std::vector<double> thresholds = {-1.0, 0.0, 0.5, 1.0, 1.5, 2.0};
  const std::vector<ThresholdPoint> expected = {
      // Only the NaN is rejected: 1 of 8; of the 7 accepted, the two wrong ones.
      {-1.0, 1.0 / 8, 2.0 / 7},
      // -0.3 and the NaN rejected: 2 of 8; of the 6 accepted, the last of gesture 2 wrong.
      {0.0, 2.0 / 8, 1.0 / 6},
      // -0.3, 0.1 and the NaN rejected (0.5 itself passes): 3 of 8; 1 wrong of 5.
      {0.5, 3.0 / 8, 1.0 / 5},
      // Only 1.2 and 1.6 pass, both right.
      {1.0, 6.0 / 8, 0.0},
      // Only 1.6 passes.
      {1.5, 7.0 / 8, 0.0},
      // Nothing passes: no error rate.
      {2.0, 1.0, std::nullopt},
  };
  EXPECT_EQ(rejection_curve(hand_blocks, thresholds), expected);
}

TEST(HeldOutDecisions, VoteFiguresByHandRestartingAtEachBlock) {
  const std::vector<std::size_t> lengths = {1, 3, 5};
  const std::vector<VotePoint> expected = {
      // No vote: gesture 1 changes 1>2>1 (2 of 4 followers), gesture 2 changes 2>1 (1 of
      // 2): 3 of 6. Right: 4 of gesture 1, 2 of gesture 2 (no rejection): 6 of 8.
      {1, 3.0 / 6, 6.0 / 8},
      // Vote of 3, gesture 1: [1] 1, [1 2] a tie keeps 1, [1 2 1] 1, [2 1 1] 1, [1 1 1] 1.
      // Gesture 2, the filter started afresh: [2] 2, [2 2] 2, [2 2 1] 2. No change, all
      // right. (Carried over from gesture 1, [1 1 2] would have said 1.)
      {3, 0.0, 1.0},
      // Vote of 5: gesture 1 ends on [1 2 1 1 1], 1; gesture 2 as with 3.
      {5, 0.0, 1.0},
  };
  EXPECT_EQ(vote_figures(hand_blocks, lengths), expected);
}

TEST(HeldOutDecisions, NoWindowsGiveNoErrorRateAndZeroes) {
  const std::vector<double> thresholds = {0.0};
  const std::vector<std::size_t> lengths = {1, 5};
  EXPECT_EQ(rejection_curve({}, thresholds),
            (std::vector<ThresholdPoint>{{0.0, 0.0, std::nullopt}}));
  EXPECT_EQ(vote_figures({}, lengths), (std::vector<VotePoint>{{1, 0.0, 0.0}, {5, 0.0, 0.0}}));
}

TEST(HeldOutDecisions, TheReportThresholdsHoldEveryOfferedOne) {
  const std::vector<double> thresholds = report_thresholds();
  ASSERT_EQ(thresholds.size(), 13u);
  EXPECT_EQ(thresholds.front(), -1.0);
  EXPECT_EQ(thresholds.back(), 2.0);
  EXPECT_TRUE(std::is_sorted(thresholds.begin(), thresholds.end()));
  for (const double offered : rejection_thresholds) {
    EXPECT_NE(std::find(thresholds.begin(), thresholds.end(), offered), thresholds.end())
        << offered;
  }
}

}  // namespace
}  // namespace vemora
