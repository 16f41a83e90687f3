#pragma once
// The live form of a fitted RBF C-SVC: the same decision as libsvm's svm_predict, laid
// out for one window at a time. libsvm walks every support vector as a list of index and
// value nodes, comparing indices at every step, and calls exp once per vector; here the
// support vectors are one feature-major matrix (support_vector_matrix.h), so the squared
// distances of a window to a block of them grow one feature at a time, followed by one
// vector exponential and one product with the coefficients, all loops the compiler
// turns into vector code.
//
// Kernel: K(x, sv) = exp(-gamma * sum_j (x_j - sv_j)^2), each distance summed in feature
// order from the differences, as libsvm sums it. So a window far out (an overflowing
// square), an extreme gamma or a NaN gives libsvm's kernel value too: an infinite
// distance gives 0, a NaN stays NaN and its decision value votes for the pair's second
// class, as libsvm's does. The decision values agree with libsvm's to rounding (the
// agreement tests ask for 1e-9 relative); the vote is libsvm's.
#include <cstddef>
#include <span>
#include <vector>

#include "core/model/classification.h"
#include "core/model/svm_parts.h"

namespace vemora {

class DenseRbfClassifier {
 public:
  // What a fitted model gives (the cost is kept, not used).
  using Model = SvmParts;

  // What a model of `count` support vectors of `features` values and `classes` classes
  // takes in memory once it has predicted: its numbers and one thread's room for a
  // window's kernel values.
  static std::size_t memory_bytes(std::size_t count, std::size_t features, std::size_t classes);

  // Throws std::invalid_argument when the sizes do not fit together.
  explicit DenseRbfClassifier(Model model);

  std::size_t feature_count() const { return model_.feature_count; }
  std::size_t class_count() const { return model_.class_count(); }
  // The numbers it predicts from, as given.
  const Model& model() const { return model_; }

  // The label of the one-versus-one vote for a standardised window of feature_count()
  // values: for each pair (i, j), i < j, a positive decision value votes for i, any
  // other for j; the most votes win, and a tie goes to the class first in libsvm's
  // order. Safe from several threads at once.
  int predict(std::span<const double> x) const { return classify(x).predicted; }

  // The same label with the confidence of classification.h: the winner's smallest decision
  // value over its contests, each taken on its side (the pair's value for the first class,
  // its negation for the second).
  Classification classify(std::span<const double> x) const;

  // The decision values of every class pair, in libsvm's order (class_count() *
  // (class_count() - 1) / 2 of them, written into `out`).
  void decision_values(std::span<const double> x, std::span<double> out) const;

 private:
  // kernel[i] = K(x, support vector i); `kernel` has room for stride_ values.
  void kernel_values(std::span<const double> x, std::span<double> kernel) const;
  // sums[r * classes + b] = sum over the support vectors of class b of coefficient row r
  // times their kernel value.
  void block_sums(std::span<const double> kernel, std::span<double> sums) const;

  Model model_;
  std::vector<std::size_t> starts_;  // first support vector of each class, then the total
};

}  // namespace vemora
