#pragma once
// The hand-over of the armband's rows from the threads that read the port to the output
// graph on the GUI thread.
//
// The reading thread must never wait for the graph: a recording or a live test that
// paused for a redraw would lose frames. So the feed is bounded and the reader's side
// costs a few additions and one short lock per frame:
//   - rows are reduced to points, one per `point_seconds` of stream time (the mean of
//     each column over the rows of that span). The graph is about a thousand pixels
//     wide for ten seconds; the armband's 2400 rows a second would only be drawn over
//     each other;
//   - the points go into a fixed ring. When the graph does not take them (its window is
//     hidden, or the GUI thread is busy), the oldest points are overwritten: the graph
//     loses them, never the recording or the test, which keep their own rows.
// The lock guards only the ring and the running sums; it is held to add one frame or to
// copy out the points that are new, never while drawing.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/armband/sample_row.h"

namespace vemora {

// One point of the graph: the mean of each of the 21 columns over its rows, except `t`
// (column t_column), which is the mean time at which those rows were pushed, in seconds
// on the steady clock. The rows' own wall-clock `t` would freeze the graph when the clock
// is set back (a point would wait for the clock to catch up) and tear it when set ahead.
using SignalPoint = SampleRow;

class SignalFeed {
 public:
  static constexpr double point_seconds = 0.02;
  // Twenty seconds of points: a graph reopened after a while still finds its last ten.
  static constexpr std::size_t default_capacity = 1024;

  explicit SignalFeed(std::size_t capacity = default_capacity);

  // Reading thread: adds the rows of one read (a frame, or none), pushed now. Never waits
  // for the graph beyond the copy of one frame by another reader.
  void push(const SampleRows& rows);
  // The same, pushed at `steady_seconds` (the steady clock's time in seconds).
  void push(const SampleRows& rows, double steady_seconds);

  // GUI thread: appends the points made since the last take to `out`, oldest first, and
  // returns how many points were overwritten before they could be taken.
  std::uint64_t take(std::vector<SignalPoint>& out);

  // No rows for this long and the stream has ended: the graph's title says no stream
  // runs, and its traces break across the gap rather than join two streams.
  static constexpr std::chrono::milliseconds stream_quiet{1000};

  // Whether rows came within the last `quiet` (steady clock): a stream is running.
  bool streaming(std::chrono::steady_clock::duration quiet = stream_quiet) const;

  std::size_t capacity() const { return ring_.size(); }

 private:
  void add_row(const SampleRow& row, double steady_seconds);
  void close_point();

  mutable std::mutex mutex_;
  std::vector<SignalPoint> ring_;
  std::uint64_t written_ = 0;  // points ever written
  std::uint64_t taken_ = 0;    // points ever taken or overwritten untaken
  std::uint64_t lost_ = 0;     // overwritten untaken since the last take

  SignalPoint sum_{};
  std::size_t rows_in_sum_ = 0;
  double point_start_ = 0.0;

  std::atomic<std::chrono::steady_clock::rep> last_rows_at_{0};
};

}  // namespace vemora
