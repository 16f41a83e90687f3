#include "core/model/standard_scaler.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vemora {
namespace {

struct ColumnMoments {
  double mean;
  double scale;
};

ColumnMoments column_moments(std::span<const double> values, std::size_t columns,
                             std::size_t column) {
  const std::size_t rows = values.size() / columns;
  const double first = values[column];
  bool all_equal = true;
  double sum = 0.0;
  for (std::size_t r = 0; r < rows; ++r) {
    const double x = values[r * columns + column];
    all_equal = all_equal && x == first;
    sum += x;
  }
  // The computed mean of equal values can miss the value in the last bit (0.1 repeated),
  // which would leave tiny non-zero residues: take the value itself.
  if (all_equal) return {first, 1.0};

  const auto m = static_cast<double>(rows);
  const double mean = sum / m;
  double squares = 0.0;
  for (std::size_t r = 0; r < rows; ++r) {
    const double d = values[r * columns + column] - mean;
    squares += d * d;
  }
  const double variance = squares / m;
  // Bound of the rounding error of this two-pass variance: below it the spread is an
  // artefact of arithmetic, and dividing by it would blow noise up to unit size.
  const double eps = std::numeric_limits<double>::epsilon();
  const double mean_error = m * std::abs(mean) * eps;
  const double rounding_bound = m * eps * variance + mean_error * mean_error;
  if (!(variance > rounding_bound)) return {mean, 1.0};
  return {mean, std::sqrt(variance)};
}

}  // namespace

StandardScaler::StandardScaler(std::vector<double> means, std::vector<double> scales)
    : means_(std::move(means)), scales_(std::move(scales)) {
  if (means_.size() != scales_.size()) {
    throw std::invalid_argument("scaler: one mean and one scale per feature are needed");
  }
  for (std::size_t j = 0; j < means_.size(); ++j) {
    if (!std::isfinite(means_[j])) throw std::invalid_argument("scaler: a mean is not finite");
    if (!std::isfinite(scales_[j]) || !(scales_[j] > 0.0)) {
      throw std::invalid_argument("scaler: a scale is not a positive finite number");
    }
  }
}

StandardScaler StandardScaler::fit(std::span<const double> values, std::size_t columns) {
  if (columns == 0 || values.empty() || values.size() % columns != 0) {
    throw std::invalid_argument("scaler: the matrix is empty or not rectangular");
  }
  std::vector<double> means(columns);
  std::vector<double> scales(columns);
  for (std::size_t j = 0; j < columns; ++j) {
    const ColumnMoments moments = column_moments(values, columns, j);
    means[j] = moments.mean;
    scales[j] = moments.scale;
  }
  return StandardScaler(std::move(means), std::move(scales));
}

}  // namespace vemora
