#pragma once
// The one place that writes console lines. A caller never waits for standard output: each
// line is queued whole and one writer thread writes the queue in batches, in the order the
// lines were given, so lines from the GUI thread and from jobs never interleave. A reader
// that stalls (a paused terminal, a full pipe) or went away (a closed pipe) holds up only
// the writer; when the queue is full further lines are dropped and counted, and one line
// says how many once writing goes on again. A line reaches a working output within 50 ms:
// the first line queued into an empty queue wakes the writer, which lets the lines behind
// it gather for at most 45 ms, then writes them all with one call. While lines keep
// coming, the line that finds the batch 25 ms old wakes the writer to write it, so that a
// stream's batches go out on the stream's own wake-ups rather than on a timer's.
#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::console {

// The most bytes of lines waiting for the writer; lines beyond it are dropped.
inline constexpr std::size_t max_queued_bytes = std::size_t{1} << 20;

// Queues `text` followed by a line feed for standard output.
void line(std::string_view text);

// The calling thread's reusable room for formatting a line: print() formats into it, so
// a steady stream of lines allocates nothing once the longest has been seen.
fmt::memory_buffer& thread_line_buffer();

template <typename... Args>
void print(fmt::format_string<Args...> format, Args&&... args) {
  fmt::memory_buffer& buffer = thread_line_buffer();
  buffer.clear();
  fmt::format_to(fmt::appender(buffer), format, std::forward<Args>(args)...);
  line(std::string_view(buffer.data(), buffer.size()));
}

// Waits until every line given before the call has been written (or found unwritable),
// but no longer than `limit`. Says whether it got there. The program's end does this
// with a limit of its own, so a blocked standard output never keeps the program alive.
bool flush(std::chrono::milliseconds limit = std::chrono::seconds(1));

// How long the end of a job waits for its lines to be written: long enough for a working
// output, short enough that a stalled one holds up a job's end (and the window's close,
// which waits for its jobs) no more than the writer's own pace.
inline constexpr std::chrono::milliseconds job_end_flush_limit{50};

// Called at the end of every job: the job's last lines go out now, not with the next
// batch, so what the operator reads matches what has happened. Never throws.
void flush_job_end() noexcept;

// While a Capture lives, lines go to it at once instead of standard output (tests read
// them). Captures do not nest.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  // All lines joined, each followed by a line feed.
  std::string text() const;
  void clear();
};

}  // namespace vemora::console
