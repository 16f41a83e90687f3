#pragma once
// Gathers the rows of one recorded gesture while they come in. A growing vector would
// hold up to twice the rows' size in capacity (and copy them at each doubling); fixed
// blocks cost nothing beyond the rows, and take() hands them over as one vector of
// exactly their size.
#include <cstddef>
#include <vector>

#include "core/armband/sample_row.h"

namespace vemora {

class RowCollector {
 public:
  // 4096 rows are 672 KiB: few allocations, little waste in the last block.
  static constexpr std::size_t block_rows = 4096;

  void append(const SampleRows& rows);
  std::size_t size() const { return size_; }

  // All rows in their order of arrival, with capacity equal to size; the collector is
  // left empty.
  SampleRows take();

 private:
  std::vector<SampleRows> blocks_;
  std::size_t size_ = 0;
};

}  // namespace vemora
