#pragma once
// The features of one live window during testing: the RMS of each chosen column over
// the window's rows (75 in the test loop).
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/armband/columns.h"
#include "core/armband/sample_row.h"

namespace vemora {

inline constexpr std::size_t live_window_length = 75;

// The console line for a live window that cannot be classified because it holds a
// value that is not a finite number; the test loop prints it and skips the window.
inline constexpr std::string_view skipped_window_line =
    "Window skipped: it holds a value that is not a finite number";

// The positions in `header` of the named columns, in the given order. Throws
// std::invalid_argument for a name that is not a column.
std::vector<std::size_t> column_indices(const ColumnList& names);

// Writes into `rms[i]` the RMS (square root of the mean of the squares) of column
// `columns[i]` over `rows`. `rms` must hold columns.size() values. No allocation. A
// non-finite input value gives a non-finite RMS, which the pipeline refuses to classify.
void window_rms(std::span<const SampleRow> rows, std::span<const std::size_t> columns,
                std::span<double> rms);

// The same, returning the values.
std::vector<double> window_rms(std::span<const SampleRow> rows,
                               std::span<const std::size_t> columns);

}  // namespace vemora
