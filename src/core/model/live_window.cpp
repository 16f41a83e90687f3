#include "core/model/live_window.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/model/vector_clones.h"

namespace vemora {
namespace {

// squares[c] += the squares of column c over `count` rows of column_count values. A row's
// 21 values in a row are one loop the compiler turns into vector code (AVX2 where the CPU
// has it), which costs less than gathering the chosen columns one by one, and each sum is
// added in row order.
VEMORA_VECTOR_CLONES void add_squares(const SampleRow* rows, std::size_t count,
                                      std::array<double, column_count>& squares) {
  for (std::size_t r = 0; r < count; ++r) {
    const SampleRow& row = rows[r];
    for (std::size_t c = 0; c < column_count; ++c) squares[c] += row[c] * row[c];
  }
}

}  // namespace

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
  // Every column's sum of squares, then the chosen ones picked.
  std::array<double, column_count> squares{};
  add_squares(rows.data(), rows.size(), squares);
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
