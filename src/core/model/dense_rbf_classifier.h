#pragma once
// The live form of a fitted RBF C-SVC: the same decision as libsvm's svm_predict, laid
// out for one window at a time. libsvm walks every support vector as a list of index and
// value nodes, comparing indices at every step, and calls exp once per vector; here the
// support vectors are one contiguous matrix with their squared norms, so the kernel of
// a window against all of them is a matrix-vector product, one vector exponential and
// one matrix-vector product with the coefficients, all loops the compiler turns into
// vector code. The matrix is given row-major (a support vector per row) and kept
// feature-major (the first feature of every support vector, then the second...), so
// that the product multiplies a block of support vectors by one feature of the window
// at a time, with no horizontal sum per support vector.
//
// Kernel: K(x, sv) = exp(-gamma * (|x|^2 + |sv|^2 - 2 x.sv)). The expansion loses the
// low bits of the distance of near points, but the kernel does not care: an absolute
// error e in the distance changes K by a factor exp(-gamma * e), a few units in the
// last place for standardised features. The decision values agree with libsvm's to
// rounding (the agreement tests ask for 1e-9 relative); the vote is libsvm's.
#include <cstddef>
#include <span>
#include <vector>

namespace vemora {

class DenseRbfClassifier {
 public:
  // What a fitted model gives, in libsvm's layout and class order.
  struct Model {
    std::size_t feature_count = 0;
    double gamma = 0.0;
    std::vector<int> labels;     // one per class
    std::vector<int> sv_counts;  // support vectors per class, in class order
    std::vector<double> rho;     // one per class pair (0,1), (0,2), ..., (1,2), ...
    // (classes - 1) rows of one coefficient per support vector (libsvm's sv_coef).
    std::vector<double> coefficients;
    // One row of feature_count values per support vector, row-major.
    std::vector<double> support_vectors;
  };

  // Throws std::invalid_argument when the sizes do not fit together.
  explicit DenseRbfClassifier(Model model);

  std::size_t feature_count() const { return k_; }
  std::size_t class_count() const { return labels_.size(); }

  // The label of the one-versus-one vote for a standardised window of feature_count()
  // values: for each pair (i, j), i < j, a positive decision value votes for i, any
  // other for j; the most votes win, and a tie goes to the class first in libsvm's
  // order. Safe from several threads at once.
  int predict(std::span<const double> x) const;

  // The decision values of every class pair, in libsvm's order (class_count() *
  // (class_count() - 1) / 2 of them, written into `out`).
  void decision_values(std::span<const double> x, std::span<double> out) const;

 private:
  // kernel[i] = K(x, support vector i); `kernel` has room for stride_ values.
  void kernel_values(std::span<const double> x, std::span<double> kernel) const;
  // sums[r * classes + b] = sum over the support vectors of class b of coefficient row r
  // times their kernel value.
  void block_sums(std::span<const double> kernel, std::span<double> sums) const;

  std::size_t k_ = 0;
  std::size_t n_ = 0;  // support vectors
  double gamma_ = 0.0;
  std::vector<int> labels_;
  std::vector<std::size_t> starts_;  // first support vector of each class, then n_
  std::vector<double> rho_;
  std::vector<double> coefficients_;
  std::size_t stride_ = 0;               // n_ rounded up to whole blocks
  std::vector<double> support_vectors_;  // k_ x stride_, feature-major, zero-padded
  std::vector<double> squared_norms_;    // |sv_i|^2, stride_ of them
};

}  // namespace vemora
