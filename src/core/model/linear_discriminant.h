#pragma once
// Linear discriminant analysis: the plain baseline the gesture classifier is measured
// against in the model report. Every class is taken as a Gaussian with its own mean and
// one covariance shared by all classes; a window goes to the class with the largest
// discriminant
//
//   d_k(x) = x' S^-1 m_k - m_k' S^-1 m_k / 2 + log p_k
//
// m_k being the class mean, p_k its share of the training rows, and S the pooled
// within-class covariance: the sum over classes of p_k times the class's own (biased)
// covariance, i.e. the within-class scatter divided by the row count. That is the common
// least-squares formulation (scikit-learn's LinearDiscriminantAnalysis, solver 'lsqr',
// gives the same discriminants), so the baseline can be checked against it.
//
// S^-1 m_k is never formed by inverting S: it is the minimum-norm least-squares
// solution of S w = m_k (a complete orthogonal decomposition). A singular S, as a
// constant column or a column that copies another gives, is no error: the directions
// without spread get weight 0 and the others decide.
#include <cstddef>
#include <span>
#include <vector>

namespace vemora {

class LinearDiscriminant {
 public:
  // Learns from `values` (row-major, `columns` columns, all finite) and one label per row.
  // Throws std::invalid_argument when there are no rows or columns or the labels do not
  // match the rows; one class alone is fitted (it is then always the answer).
  void fit(std::span<const double> values, std::size_t columns, std::span<const int> labels);

  bool fitted() const { return !classes_.empty(); }
  // The classes seen by fit(), ascending: the order of decision_values().
  const std::vector<int>& classes() const { return classes_; }

  // d_k(x) for each class. Throws std::logic_error when unfitted or when `features` has
  // another size than the training columns.
  std::vector<double> decision_values(std::span<const double> features) const;
  // The class with the largest discriminant (the lower class number on a tie).
  int predict(std::span<const double> features) const;

 private:
  // Plain vectors, so that Eigen stays inside linear_discriminant.cpp (see the build).
  std::vector<int> classes_;
  std::size_t columns_ = 0;
  std::vector<double> weights_;     // classes x columns, row-major: row k is (S^-1 m_k)'
  std::vector<double> intercepts_;  // -m_k' S^-1 m_k / 2 + log p_k
};

}  // namespace vemora
