#pragma once
// One gesture's window features: the RMS of each of the 21 `header` columns per window,
// and the integer `class` column. A table without windows still has its 22 columns.
#include <vector>

#include "core/armband/sample_row.h"

namespace vemora {

struct RmsTable {
  std::vector<SampleRow> values;  // one row of 21 RMS values per window, in window order
  std::vector<int> classes;       // the `class` column, one entry per window

  std::size_t size() const { return values.size(); }
  bool empty() const { return values.empty(); }
};

}  // namespace vemora
