#include "core/model/standard_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vemora {
namespace {

TEST(StandardScaler, LearnsMeanAndPopulationDeviation) {
  // Two columns, four rows: {1, 2, 3, 4} and {10, 10, 30, 30}.
  const std::vector<double> values{1, 10, 2, 10, 3, 30, 4, 30};
  const StandardScaler scaler = StandardScaler::fit(values, 2);
  EXPECT_DOUBLE_EQ(scaler.means()[0], 2.5);
  EXPECT_DOUBLE_EQ(scaler.scales()[0], std::sqrt(1.25));  // divided by m, not m - 1
  EXPECT_DOUBLE_EQ(scaler.means()[1], 20.0);
  EXPECT_DOUBLE_EQ(scaler.scales()[1], 10.0);
  EXPECT_DOUBLE_EQ(scaler.transform(1, 30.0), 1.0);
}

TEST(StandardScaler, ConstantColumnsStandardiseToExactZeros) {
  // 0.1 summed ten times and divided by ten is not 0.1: the exact check must win.
  for (const double constant : {8.0, 0.1, 1.0 / 3.0, -7.3e-5, 0.0}) {
    SCOPED_TRACE(constant);
    std::vector<double> values;
    for (int r = 0; r < 10; ++r) {
      values.push_back(constant);
      values.push_back(r);
    }
    const StandardScaler scaler = StandardScaler::fit(values, 2);
    EXPECT_EQ(scaler.scales()[0], 1.0);
    for (int r = 0; r < 10; ++r) EXPECT_EQ(scaler.transform(0, constant), 0.0);
  }
}

TEST(StandardScaler, RoundingSizedSpreadIsOnlyCentred) {
  // Values one unit in the last place apart: a spread from arithmetic, not from data.
  const double a = 0.1;
  const double b = std::nextafter(a, 1.0);
  const std::vector<double> values{a, b, a, b, a, a};
  const StandardScaler scaler = StandardScaler::fit(values, 1);
  EXPECT_EQ(scaler.scales()[0], 1.0);
  EXPECT_LT(std::abs(scaler.transform(0, b)), 1e-15);
}

TEST(StandardScaler, KnownStagesAreChecked) {
  EXPECT_NO_THROW(StandardScaler({1.0, 2.0}, {0.5, 1.0}));
  EXPECT_THROW(StandardScaler({1.0}, {0.5, 1.0}), std::invalid_argument);
  EXPECT_THROW(StandardScaler({1.0}, {0.0}), std::invalid_argument);
  EXPECT_THROW(StandardScaler({std::numeric_limits<double>::quiet_NaN()}, {1.0}),
               std::invalid_argument);
  EXPECT_THROW(StandardScaler::fit(std::vector<double>{1, 2, 3}, 2), std::invalid_argument);
}

}  // namespace
}  // namespace vemora
