/*
 * Fits a linear discriminant with one covariance shared by the classes, and scores feature vectors
 * with it. fit() computes class means and the pooled covariance, solves for one weight row and one
 * intercept per class, and stores them as plain vectors. decision_values() maps those vectors back
 * into Eigen and evaluates all classes in one product, and predict() takes the largest score. Row
 * c of the weights, intercept c and classes_[c] belong to the same class, so the three must keep
 * one order.
 */
#include "core/model/linear_discriminant.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vemora {
namespace {

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

std::vector<int> distinct_sorted(std::span<const int> labels) {
  std::vector<int> classes(labels.begin(), labels.end());
  std::sort(classes.begin(), classes.end());
  classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
  return classes;
}

std::size_t position_of(const std::vector<int>& classes, int label) {
  // The label must be in `classes`, which must be sorted: lower_bound gives the insertion place
  // for an absent label, not an error.
  return static_cast<std::size_t>(std::lower_bound(classes.begin(), classes.end(), label) -
                                  classes.begin());
}

}  // namespace

void LinearDiscriminant::fit(std::span<const double> values, std::size_t columns,
                             std::span<const int> labels) {
  if (columns == 0 || values.empty() || values.size() % columns != 0) {
    throw std::invalid_argument("linear discriminant: no rows or no columns to fit on");
  }
  const std::size_t rows = values.size() / columns;
  if (labels.size() != rows) {
    throw std::invalid_argument("linear discriminant: the labels do not match the rows");
  }
  std::vector<int> classes = distinct_sorted(labels);
  const auto n = static_cast<Eigen::Index>(rows);
  const auto k = static_cast<Eigen::Index>(classes.size());
  const Eigen::Map<const RowMajorMatrix> x(values.data(), n, static_cast<Eigen::Index>(columns));

  std::vector<Eigen::Index> class_of(rows);
  Eigen::VectorXd counts = Eigen::VectorXd::Zero(k);
  Eigen::MatrixXd means = Eigen::MatrixXd::Zero(k, x.cols());
  for (Eigen::Index r = 0; r < n; ++r) {
    const auto c =
        static_cast<Eigen::Index>(position_of(classes, labels[static_cast<std::size_t>(r)]));
    class_of[static_cast<std::size_t>(r)] = c;
    counts(c) += 1.0;
    means.row(c) += x.row(r);
  }
  // Every class comes from the labels themselves, so each count is at least 1 and the division is
  // defined.
  for (Eigen::Index c = 0; c < k; ++c) means.row(c) /= counts(c);

  // Each row less its class's mean: the within-class scatter is centred' centred.
  Eigen::MatrixXd centred(n, x.cols());
  for (Eigen::Index r = 0; r < n; ++r) {
    centred.row(r) = x.row(r) - means.row(class_of[static_cast<std::size_t>(r)]);
  }
  // Divided by n, not n - k, to give the biased covariance that the class shares in the intercepts
  // go with.
  const Eigen::MatrixXd covariance = (centred.transpose() * centred) / static_cast<double>(n);

  const Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> solver(covariance);
  // One decomposition serves all classes. The solver wants each mean as a column, hence the
  // transpose going in and the one coming out, which puts each class's weights back in a row.
  Eigen::MatrixXd weights = solver.solve(means.transpose()).transpose();
  Eigen::VectorXd intercepts(k);
  for (Eigen::Index c = 0; c < k; ++c) {
    // The log term favours frequent classes: with 30 and 10 of 40 rows it adds log 0.75 = -0.29
    // and log 0.25 = -1.39.
    intercepts(c) =
        -0.5 * means.row(c).dot(weights.row(c)) + std::log(counts(c) / static_cast<double>(n));
  }

  // The members change only from here on, so arguments refused above leave an earlier fit in
  // place.
  classes_ = std::move(classes);
  columns_ = columns;
  weights_.resize(static_cast<std::size_t>(k) * columns);
  Eigen::Map<RowMajorMatrix>(weights_.data(), k, x.cols()) = weights;
  intercepts_.assign(intercepts.data(), intercepts.data() + k);
}

std::vector<double> LinearDiscriminant::decision_values(std::span<const double> features) const {
  if (!fitted()) throw std::logic_error("linear discriminant: not fitted");
  if (features.size() != columns_) {
    throw std::logic_error("linear discriminant: the window has another number of features");
  }
  const auto k = static_cast<Eigen::Index>(classes_.size());
  const auto columns = static_cast<Eigen::Index>(columns_);
  const Eigen::Map<const RowMajorMatrix> weights(weights_.data(), k, columns);
  const Eigen::Map<const Eigen::VectorXd> x(features.data(), columns);
  const Eigen::Map<const Eigen::VectorXd> intercepts(intercepts_.data(), k);
  const Eigen::VectorXd scores = weights * x + intercepts;
  return {scores.data(), scores.data() + scores.size()};
}

int LinearDiscriminant::predict(std::span<const double> features) const {
  const std::vector<double> scores = decision_values(features);
  const auto best = std::max_element(scores.begin(), scores.end());  // the first on a tie
  return classes_[static_cast<std::size_t>(best - scores.begin())];
}

}  // namespace vemora
