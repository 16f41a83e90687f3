/*
 * Averages pushed rows into points in a ring, which take drains. Both sides share one mutex, while
 * the time of the last push is atomic, so streaming needs no lock. The written and taken counts
 * only grow; their difference is the number of points waiting.
 */
#include "signal_feed.h"

#include <algorithm>

namespace vemora {

// At least one slot, because slots are found modulo the ring's size.
SignalFeed::SignalFeed(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

void SignalFeed::push(const SampleRows& rows) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  push(rows, std::chrono::duration<double>(now).count());
}

void SignalFeed::push(const SampleRows& rows, double steady_seconds) {
  if (rows.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (const SampleRow& row : rows) add_row(row, steady_seconds);
  }
  last_rows_at_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                      std::memory_order_relaxed);
}

// A point closes when a row comes from past its span: the rows of one read share their
// time, so a point holds whole frames.
void SignalFeed::add_row(const SampleRow& row, double steady_seconds) {
  // Only a later row closes a point, so the last rows of a stream stay in the sum until another
  // push.
  if (rows_in_sum_ > 0 && !(steady_seconds - point_start_ < point_seconds)) close_point();
  if (rows_in_sum_ == 0) point_start_ = steady_seconds;
  for (std::size_t c = 0; c < column_count; ++c) sum_[c] += c == t_column ? steady_seconds : row[c];
  ++rows_in_sum_;
}

void SignalFeed::close_point() {
  SignalPoint& slot = ring_[written_ % ring_.size()];
  const auto count = static_cast<double>(rows_in_sum_);
  for (std::size_t c = 0; c < column_count; ++c) slot[c] = sum_[c] / count;
  ++written_;
  // With 1024 slots and none taken, the 1025th point overwrites slot 0; taken_ moves to 1, the
  // oldest point left.
  if (written_ - taken_ > ring_.size()) {
    ++taken_;
    ++lost_;
  }
  sum_ = {};
  rows_in_sum_ = 0;
}

std::uint64_t SignalFeed::take(std::vector<SignalPoint>& out) {
  std::lock_guard lock(mutex_);
  for (; taken_ < written_; ++taken_) out.push_back(ring_[taken_ % ring_.size()]);
  const std::uint64_t lost = lost_;
  lost_ = 0;
  return lost;
}

bool SignalFeed::streaming(std::chrono::steady_clock::duration quiet) const {
  const auto last = last_rows_at_.load(std::memory_order_relaxed);
  // Zero means that no rows have been pushed yet.
  if (last == 0) return false;
  const std::chrono::steady_clock::time_point at{std::chrono::steady_clock::duration(last)};
  return std::chrono::steady_clock::now() - at < quiet;
}

}  // namespace vemora
