#pragma once
// The `scaler` stage of the gesture pipeline: standardises each feature column with the
// mean and the population standard deviation learned at fit time.
#include <cstddef>
#include <span>
#include <vector>

namespace vemora {

// The range every scale fit() gives lies in: the square roots of the smallest and the
// largest positive variance a double holds (a column without spread gets 1). A model file
// with a scale outside it was made by no training.
inline constexpr double smallest_fitted_scale = 2.2227587494850775e-162;  // sqrt(denorm_min)
inline constexpr double largest_fitted_scale = 1.3407807929942596e154;    // sqrt(max)

class StandardScaler {
 public:
  StandardScaler() = default;
  // A scaler with known means and scales (as read from a model file). Throws
  // std::invalid_argument unless both have the same size, every mean is finite and
  // every scale is finite and positive.
  StandardScaler(std::vector<double> means, std::vector<double> scales);

  // Learns from `values`, row-major with `columns` columns (rows >= 1, all finite).
  // A column whose values are all equal gets that value as its mean and scale 1, so it
  // standardises to exact zeros; a column whose spread is within the rounding error of
  // its mean is treated the same way (scale 1, only centred).
  static StandardScaler fit(std::span<const double> values, std::size_t columns);

  std::size_t size() const { return means_.size(); }
  double transform(std::size_t column, double x) const {
    return (x - means_[column]) / scales_[column];
  }
  const std::vector<double>& means() const { return means_; }
  const std::vector<double>& scales() const { return scales_; }

 private:
  std::vector<double> means_;
  std::vector<double> scales_;
};

}  // namespace vemora
