#pragma once
// Recordings for tests that need learnable gestures without a simulator: one pattern per
// gesture, each channel at a level of its own with a small ripple.
#include <cmath>
#include <cstddef>

#include "core/armband/columns.h"
#include "core/armband/sample_row.h"

namespace vemora::testing {

// `count` rows of one gesture's pattern: every FSR channel sits at a level of its own
// for the pattern (any two patterns differ by 0.4 V on most channels), the IMU values
// too, each with a small ripple; t advances 10 ms a row from `t0`. 1000 rows give 14
// training windows and 19 live windows.
inline SampleRows pattern_rows(int pattern, std::size_t count, double t0 = 1.7e9) {
  SampleRows rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double step = static_cast<double>(i);
    SampleRow& row = rows[i];
    for (std::size_t c = 0; c < fsr_count; ++c) {
      const double level = 1.0 + 0.4 * static_cast<double>((pattern * 3 + static_cast<int>(c)) % 5);
      row[c] = level + 0.05 * std::sin(0.37 * step + static_cast<double>(c + pattern));
    }
    for (std::size_t c = fsr_count; c < t_column; ++c) {
      const double level =
          0.5 + 0.3 * static_cast<double>(pattern + 1) + 0.1 * static_cast<double>(c - fsr_count);
      row[c] = level + 0.02 * std::cos(0.11 * step + static_cast<double>(c));
    }
    row[t_column] = t0 + 0.01 * step;
  }
  return rows;
}

}  // namespace vemora::testing
