#pragma once
// The numbers of a fitted RBF-kernel C-SVC, in libsvm's layout and class order: what
// training gives, what the model file holds, and the one copy both the live classifier
// and (on request) libsvm predict from.
#include <cstddef>
#include <vector>

#include "core/model/support_vector_matrix.h"

namespace vemora {

struct SvmParts {
  std::size_t feature_count = 0;
  double gamma = 0.0;
  // The C the model was trained with: prediction does not use it, the model file keeps it.
  double cost = 0.0;
  std::vector<int> labels;     // one per class, in libsvm's class order
  std::vector<int> sv_counts;  // support vectors per class; they sum to the total
  std::vector<double> rho;     // one intercept per class pair (0,1), (0,2), ..., (1,2), ...
  // libsvm's sv_coef: (classes - 1) rows of one coefficient per support vector.
  std::vector<double> coefficients;
  // The support vectors, grouped by class in `labels` order.
  SupportVectorMatrix support_vectors;

  std::size_t class_count() const { return labels.size(); }
  std::size_t sv_total() const { return support_vectors.count(); }
  // Feature j (from 0) of support vector i.
  double support_value(std::size_t i, std::size_t j) const { return support_vectors.value(i, j); }
};

}  // namespace vemora
