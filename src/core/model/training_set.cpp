/*
 * Turns recorded rows into numbered classes of RMS windows. prepare_training_set first cuts every
 * recording, then reduces each cut one to its table and numbers it. Both passes follow insertion
 * order, so a class number depends only on which gesture came first.
 */
#include "core/model/training_set.h"

#include <cmath>

#include "core/console.h"
#include "core/text.h"

namespace vemora {

SampleRows cut_data(const SampleRows& rows) {
  const std::size_t n = rows.size();
  const double dropped = static_cast<double>(n) - static_cast<double>(n) * percentage_for_training;
  const auto start = static_cast<std::size_t>(std::llround(dropped));
  SampleRows kept;
  // The n >= 1 test comes first because n - 1 is unsigned and would wrap round for an empty
  // recording. With 200 rows, start is 40 and rows 40 to 198 are kept, 159 in all.
  if (n >= 1 && start < n - 1) {
    kept.assign(rows.begin() + static_cast<std::ptrdiff_t>(start),
                rows.begin() + static_cast<std::ptrdiff_t>(n - 1));
  }
  console::line("Data windows cut");
  return kept;
}

std::size_t window_count(std::size_t kept_rows) {
  const std::size_t first_cut = 2 * nonoverlap;
  if (kept_rows <= first_cut) return 0;
  // The extra - 1 keeps the last cut point strictly below the row count: 150 kept rows give 49 /
  // 50 + 1 = 1 window, 151 give 2.
  return (kept_rows - first_cut - 1) / nonoverlap + 1;
}

RmsTable calculate_rms_over_windows(const SampleRows& rows) {
  RmsTable table;
  const std::size_t windows = window_count(rows.size());
  table.values.reserve(windows);
  for (std::size_t w = 0; w < windows; ++w) {
    // Window 0 covers rows 26 to 99 and window 1 rows 76 to 149, so neighbours share 24 rows.
    const std::size_t cut = (w + 2) * nonoverlap;
    const std::size_t first = cut - window_length;
    SampleRow sums{};
    for (std::size_t r = first; r < cut; ++r) {
      for (std::size_t c = 0; c < column_count; ++c) sums[c] += rows[r][c] * rows[r][c];
    }
    SampleRow rms;
    for (std::size_t c = 0; c < column_count; ++c) {
      rms[c] = std::sqrt(sums[c] / static_cast<double>(window_length));
    }
    table.values.push_back(rms);
  }
  console::line("Window RMS calculated");
  return table;
}

TrainingSet prepare_training_set(const OrderedMap<SampleRows>& recordings) {
  TrainingSet set;
  for (const auto& [gesture, rows] : recordings) set.raw_cut[gesture] = cut_data(rows);

  int number = 1;
  for (const auto& [gesture, kept] : set.raw_cut) {
    RmsTable table = calculate_rms_over_windows(kept);
    table.classes.assign(table.size(), number);
    set.cut_rms[gesture] = std::move(table);
    set.classification_definition[number] = gesture;
    ++number;
  }
  console::line(text::class_mapping(set.classification_definition));
  return set;
}

}  // namespace vemora
