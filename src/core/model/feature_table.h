#pragma once
// A table of doubles with named columns, stored row-major in one block: the classifier's
// input matrix (`svm_data`).
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/armband/columns.h"

namespace vemora {

struct FeatureTable {
  ColumnList columns;
  std::vector<double> values;  // rows() x columns.size(), row-major

  std::size_t rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
  std::span<const double> row(std::size_t i) const {
    return {values.data() + i * columns.size(), columns.size()};
  }
};

}  // namespace vemora
