#include "core/model/live_window.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vemora {

std::vector<std::size_t> column_indices(const ColumnList& names) {
  std::vector<std::size_t> indices;
  indices.reserve(names.size());
  for (const auto& name : names) {
    const auto index = column_index(name);
    if (!index) throw std::invalid_argument("no column named " + name);
    indices.push_back(*index);
  }
  return indices;
}

void window_rms(std::span<const SampleRow> rows, std::span<const std::size_t> columns,
                std::span<double> rms) {
  if (rms.size() != columns.size()) {
    throw std::invalid_argument("window_rms: one output value per column is needed");
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] >= column_count) throw std::out_of_range("window_rms: no such column");
  }
  // Every column's sum of squares, then the chosen ones picked: a row's 21 values in a
  // row are one loop the compiler turns into vector code, which costs less than
  // gathering the chosen columns one by one, and each sum is added in the same order.
  std::array<double, column_count> squares{};
  for (const SampleRow& row : rows) {
    for (std::size_t c = 0; c < column_count; ++c) squares[c] += row[c] * row[c];
  }
  const auto count = static_cast<double>(rows.size());
  for (std::size_t i = 0; i < columns.size(); ++i) rms[i] = std::sqrt(squares[columns[i]] / count);
}

std::vector<double> window_rms(std::span<const SampleRow> rows,
                               std::span<const std::size_t> columns) {
  std::vector<double> rms(columns.size());
  window_rms(rows, columns, rms);
  return rms;
}

}  // namespace vemora
