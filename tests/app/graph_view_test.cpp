// What the output graph shows of its data: the time span that fills from the left and
// then scrolls, and a value axis that grows at once but shrinks only after a while.
#include "graph_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemora {
namespace {

TEST(TimeViewStart, TheSpanFillsFromTheStreamsStartThenScrolls) {
  struct Case {
    double newest;
    double expected_start;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0}, {2.5, 0.0}, {10.0, 0.0}, {10.5, 0.5}, {25.0, 15.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newest);
    EXPECT_DOUBLE_EQ(time_view_start(0.0, c.newest, 10.0), c.expected_start);
  }
}

// One value range fed step by step: each step gives the lowest and highest value in
// view at a stream time, whether the range changed, and the range after it.
TEST(ValueRange, GrowsAtOnceAndShrinksOnlyAfterTheValuesStayedSmaller) {
  struct Step {
    const char* what;
    double lowest, highest, now;
    bool changed;
    double lower, upper;
  };
  const std::vector<Step> steps = {
      {"the first values, with a tenth of their span above and below", 1.0, 2.0, 0.0, true, 0.9,
       2.1},
      {"values inside stay", 1.0, 2.05, 0.1, false, 0.9, 2.1},
      {"a value above grows it at once", 1.0, 3.0, 0.2, true, 0.8, 3.2},
      {"a value below grows it at once", 0.0, 3.0, 0.3, true, -0.3, 3.3},
      {"much smaller values: not yet", 1.0, 1.5, 1.0, false, -0.3, 3.3},
      {"still smaller, under three seconds", 1.0, 1.5, 3.9, false, -0.3, 3.3},
      {"a wider spell in between starts the wait again", 0.0, 3.0, 4.0, false, -0.3, 3.3},
      {"smaller again", 1.0, 1.5, 4.5, false, -0.3, 3.3},
      {"smaller for three seconds: it shrinks to them", 1.0, 1.5, 7.5, true, 0.95, 1.55},
      {"values that fill more than the shrink share keep it", 1.0, 1.5, 20.0, false, 0.95, 1.55},
      {"a flat signal inside keeps it", 1.2, 1.2, 20.1, false, 0.95, 1.55},
  };
  ValueRange range;
  EXPECT_TRUE(range.empty());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(range.update(step.lowest, step.highest, step.now), step.changed);
    EXPECT_NEAR(range.range().lower, step.lower, 1e-12);
    EXPECT_NEAR(range.range().upper, step.upper, 1e-12);
  }
  EXPECT_FALSE(range.empty());
}

TEST(ValueRange, AFlatSignalSitsInTheMiddleAndAResetFitsTheNextValuesAtOnce) {
  struct Case {
    double value;
    double lower, upper;
  };
  const std::vector<Case> cases = {{0.0, -0.5, 0.5}, {2.0, 1.5, 2.5}, {-100.0, -110.0, -90.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ValueRange range;
    EXPECT_TRUE(range.update(c.value, c.value, 0.0));
    EXPECT_NEAR(range.range().lower, c.lower, 1e-12);
    EXPECT_NEAR(range.range().upper, c.upper, 1e-12);
  }

  ValueRange range;
  range.update(-10.0, 10.0, 0.0);
  range.reset();
  EXPECT_TRUE(range.empty());
  EXPECT_TRUE(range.update(1.0, 2.0, 0.1)) << "another group's values, fitted without waiting";
  EXPECT_NEAR(range.range().lower, 0.9, 1e-12);
  EXPECT_NEAR(range.range().upper, 2.1, 1e-12);
}

}  // namespace
}  // namespace vemora
