/*
 * Lays out libsvm's node rows once, at construction; afterwards only values and labels change, and
 * view() merely hands out pointers.
 */
#include "core/model/svm_problem.h"

#include <limits>
#include <stdexcept>

namespace vemora {

SvmProblem::SvmProblem(std::size_t rows, std::size_t features)
    : features_(features), labels_(rows, 0.0) {
  if (rows > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("libsvm takes at most INT_MAX training rows");
  }
  // The extra node holds the terminator: with 2 features a row takes 3 nodes, so row 4 starts at
  // node 12.
  const std::size_t stride = features + 1;
  nodes_.resize(rows * stride);
  row_starts_.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    svm_node* row = nodes_.data() + r * stride;
    for (std::size_t j = 0; j < features; ++j) row[j] = {static_cast<int>(j + 1), 0.0};
    row[features] = {-1, 0.0};
    // These pointers stay valid because nodes_ is not resized again.
    row_starts_[r] = row;
  }
}

svm_problem SvmProblem::view() const {
  svm_problem problem{};
  problem.l = static_cast<int>(labels_.size());
  // svm_problem has no const members; svm_train and svm_check_parameter never write.
  problem.y = const_cast<double*>(labels_.data());
  problem.x = const_cast<svm_node**>(row_starts_.data());
  return problem;
}

}  // namespace vemora
