/*
 * Copies incoming rows into blocks, opening another only when the last is full, and joins them in
 * order of arrival on take. The running total lets the joined vector be reserved once, at its
 * final size.
 */
#include "row_collector.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vemora {

void RowCollector::append(const SampleRows& rows) {
  auto next = rows.begin();
  while (next != rows.end()) {
    if (blocks_.empty() || blocks_.back().size() == block_rows) {
      blocks_.emplace_back();
      blocks_.back().reserve(block_rows);
    }
    SampleRows& block = blocks_.back();
    const auto room = static_cast<std::ptrdiff_t>(block_rows - block.size());
    // With 4000 rows in the block and 200 arriving, 96 go here and the next pass puts 104 in a new
    // block.
    const auto last = next + std::min(room, std::distance(next, rows.end()));
    block.insert(block.end(), next, last);
    size_ += static_cast<std::size_t>(last - next);
    next = last;
  }
}

SampleRows RowCollector::take() {
  SampleRows all;
  all.reserve(size_);
  for (SampleRows& block : blocks_) {
    all.insert(all.end(), block.begin(), block.end());
    // Each block goes as soon as it is copied, so the peak stays near one copy.
    SampleRows().swap(block);
  }
  blocks_.clear();
  size_ = 0;
  return all;
}

}  // namespace vemora
