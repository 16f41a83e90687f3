/*
 * Checks how a live window of raw sample rows becomes one RMS value per chosen column: names are
 * turned into column indices first, and window_rms works on those indices, giving its results in
 * the order they were asked for.
 */
#include "core/model/live_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "model_test_data.h"

namespace vemora {
namespace {

TEST(LiveWindow, RmsOfTheChosenColumnsOverSeventyFiveRows) {
  SampleRows rows = test::numbered_rows(live_window_length);
  for (auto& row : rows) row[3] = -2.0;  // the sign does not matter
  const std::vector<std::size_t> columns = column_indices({"FSR_4", "EULER_ANGLE_Z", "FSR_1"});
  ASSERT_EQ(columns, (std::vector<std::size_t>{3, 19, 0}));

  const std::vector<double> rms = window_rms(rows, columns);
  double squares = 0.0;
  // The squares of 0 to 74 add up to 137825; over 75 rows that is a mean of about 1837.7 and an
  // RMS of about 42.87.
  for (std::size_t r = 0; r < live_window_length; ++r) squares += double(r) * double(r);
  ASSERT_EQ(rms.size(), 3u);
  EXPECT_DOUBLE_EQ(rms[0], 2.0);
  EXPECT_DOUBLE_EQ(rms[1], std::sqrt(squares / 75.0));
  EXPECT_DOUBLE_EQ(rms[2], rms[1]);
}

TEST(LiveWindow, NonFiniteValueGivesNonFiniteRms) {
  SampleRows rows = test::numbered_rows(live_window_length);
  // The bad values sit in two columns, so FSR_2 must stay finite: one column's fault may not reach
  // another's result.
  rows[10][19] = std::numeric_limits<double>::infinity();
  rows[11][0] = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> rms =
      window_rms(rows, column_indices({"FSR_1", "FSR_2", "EULER_ANGLE_Z"}));
  EXPECT_TRUE(std::isnan(rms[0]));
  EXPECT_TRUE(std::isfinite(rms[1]));
  EXPECT_TRUE(std::isinf(rms[2]));
}

TEST(LiveWindow, RefusesUnknownColumnsAndMismatchedOutput) {
  EXPECT_THROW(column_indices({"FSR_1", "FSR_9"}), std::invalid_argument);
  const SampleRows rows = test::numbered_rows(live_window_length);
  const std::vector<std::size_t> columns{0, 1};
  // Room for one result where two columns are asked for.
  std::vector<double> one(1);
  EXPECT_THROW(window_rms(rows, columns, one), std::invalid_argument);
  const std::vector<std::size_t> outside{21};
  EXPECT_THROW(window_rms(rows, outside), std::out_of_range);
}

}  // namespace
}  // namespace vemora
