// Steadiness of live predictions: the share of consecutive predictions that change.
#include "core/model/prediction_steadiness.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemora {
namespace {

TEST(PredictionSteadiness, CountsChangesBetweenConsecutiveWindows) {
  struct Case {
    std::vector<int> predictions;
    std::size_t followers;
    std::size_t changes;
    const char* line;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0, "Predictions changed: no figure, fewer than two windows were classified"},
      {{2}, 0, 0, "Predictions changed: no figure, fewer than two windows were classified"},
      {{1, 1, 1, 1, 1}, 4, 0, "Predictions changed at 0 of 4 windows (0.0 %)"},
      {{1, 2, 1, 2}, 3, 3, "Predictions changed at 3 of 3 windows (100.0 %)"},
      // A return to an earlier gesture is a change too.
      {{1, 1, 2, 2, 2, 1, 1, 1, 1}, 8, 2, "Predictions changed at 2 of 8 windows (25.0 %)"},
  };
  for (const Case& c : cases) {
    PredictionSteadiness steadiness;
    for (const int p : c.predictions) steadiness.add(p);
    EXPECT_EQ(steadiness.followers(), c.followers);
    EXPECT_EQ(steadiness.changes(), c.changes);
    EXPECT_EQ(steadiness.line(), c.line);
  }
}

}  // namespace
}  // namespace vemora
