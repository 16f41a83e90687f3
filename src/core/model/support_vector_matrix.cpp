/*
 * Allocates the zeroed, padded storage and fills it from row-major input, transposing as it
 * copies.
 */
#include "core/model/support_vector_matrix.h"

#include <stdexcept>

namespace vemora {

// 40 vectors of 3 features give a stride of 64 and 192 doubles. stride_ is declared before
// values_, so it is set when the allocation uses it.
SupportVectorMatrix::SupportVectorMatrix(std::size_t count, std::size_t features)
    : count_(count),
      features_(features),
      stride_(stride_for(count)),
      values_(stride_ * features, 0.0) {}

SupportVectorMatrix SupportVectorMatrix::from_rows(std::span<const double> rows,
                                                   std::size_t features) {
  if (features == 0 || rows.size() % features != 0) {
    throw std::invalid_argument("support vectors: the rows do not have the feature count");
  }
  SupportVectorMatrix matrix(rows.size() / features, features);
  for (std::size_t i = 0; i < matrix.count(); ++i) {
    for (std::size_t j = 0; j < features; ++j) matrix.set(i, j, rows[i * features + j]);
  }
  return matrix;
}

}  // namespace vemora
