#include "core/console.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "core/standard_output.h"

namespace vemora::console {
namespace {

// What the callers and the writer share. It is made once and never destroyed: the
// writer thread is detached and may still be stuck in a write when the program ends.
struct Sink {
  std::mutex mutex;
  std::condition_variable lines_waiting;  // the writer waits on it
  std::condition_variable lines_settled;  // flush() waits on it
  std::vector<std::string> queue;         // whole lines, each with its line feed
  std::size_t queued_bytes = 0;
  std::uint64_t dropped = 0;     // lines refused while the queue was full, not yet told
  std::uint64_t unwritable = 0;  // lines the output refused, not yet told
  std::uint64_t queued = 0;      // lines ever queued
  std::uint64_t settled = 0;     // of those, lines written or found unwritable
  bool writer_started = false;
  bool writer_idle = false;                      // waiting for a line: the next one must wake it
  int flush_waiters = 0;                         // flush() calls waiting: the writer does not pause
  std::vector<std::string>* captured = nullptr;  // non-null while a Capture is alive
};

// How long the writer lets a burst of lines gather before writing it: well within the
// 50 ms in which a line must reach the output.
constexpr auto batch_pause = std::chrono::milliseconds(20);

Sink& sink() {
  static Sink* const instance = new Sink;
  return *instance;
}

// The lines the output refused came before this batch; those dropped from a full queue
// came after it (while the queue was full, nothing was added to it).
std::string batch_text(const std::vector<std::string>& batch, std::uint64_t unwritable,
                       std::uint64_t dropped) {
  std::string text;
  if (unwritable > 0) {
    text += fmt::format("Console: {} lines could not be written to standard output.\n", unwritable);
  }
  for (const std::string& each : batch) text += each;
  if (dropped > 0) {
    text += fmt::format("Console: {} lines dropped while standard output was blocked.\n", dropped);
  }
  return text;
}

// The writer thread: once a line comes it lets the lines of the same burst gather for a
// moment (a frame's three lines, a job's report), then takes all queued lines at once and
// writes them with one call. A stream of lines costs a few wake-ups and writes a second
// rather than one per line, and no line waits much longer than the pause.
[[noreturn]] void write_queued_lines() {
  Sink& s = sink();
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.writer_idle = true;
    s.lines_waiting.wait(lock, [&s] { return !s.queue.empty(); });
    s.writer_idle = false;
    s.lines_waiting.wait_for(lock, batch_pause, [&s] { return s.flush_waiters > 0; });
    std::vector<std::string> batch;
    batch.swap(s.queue);
    s.queued_bytes = 0;
    const std::uint64_t unwritable = std::exchange(s.unwritable, 0);
    const std::uint64_t dropped = std::exchange(s.dropped, 0);
    lock.unlock();
    bool written = false;
    try {
      written = write_standard_output(batch_text(batch, unwritable, dropped));
    } catch (...) {
      // Out of memory for the batch's text: its lines are lost like unwritable ones.
    }
    lock.lock();
    // All of them came before the next batch, so they are told before it.
    if (!written) s.unwritable += unwritable + batch.size() + dropped;
    s.settled += batch.size();
    s.lines_settled.notify_all();
  }
}

// Queues one line; drops it (counted) when the queue is full. Call with the lock held.
void enqueue(Sink& s, std::string_view text) {
  const std::size_t bytes = text.size() + 1;
  // A line longer than the whole queue still goes out when nothing else waits.
  if (!s.queue.empty() && s.queued_bytes + bytes > max_queued_bytes) {
    ++s.dropped;
    return;
  }
  std::string entry;
  entry.reserve(bytes);
  entry.append(text);
  entry.push_back('\n');
  if (!s.writer_started) {
    std::thread(write_queued_lines).detach();
    s.writer_started = true;
  }
  s.queue.push_back(std::move(entry));
  s.queued_bytes += bytes;
  ++s.queued;
  if (s.writer_idle) s.lines_waiting.notify_one();
}

// At the program's end the lines still queued are written, within a bound: a blocked
// output must not keep the program from ending.
struct FlushAtExit {
  ~FlushAtExit() { flush(std::chrono::milliseconds(500)); }
} flush_at_exit;

}  // namespace

void line(std::string_view text) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  try {
    if (s.captured != nullptr) {
      s.captured->emplace_back(text);
      return;
    }
    enqueue(s, text);
  } catch (...) {
    // No memory or no thread for the line: it is lost, never an error for the caller,
    // which is often reporting an error of its own.
    ++s.unwritable;
  }
}

bool flush(std::chrono::milliseconds limit) {
  Sink& s = sink();
  std::unique_lock lock(s.mutex);
  const std::uint64_t ticket = s.queued;
  ++s.flush_waiters;
  s.lines_waiting.notify_one();  // no pause for lines someone waits for
  const bool settled =
      s.lines_settled.wait_for(lock, limit, [&s, ticket] { return s.settled >= ticket; });
  --s.flush_waiters;
  return settled;
}

void flush_job_end() noexcept {
  try {
    flush(job_end_flush_limit);
  } catch (...) {
    // A wait that cannot be set up leaves the lines to the writer's own pace.
  }
}

Capture::Capture() {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.captured = new std::vector<std::string>();
}

Capture::~Capture() {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  delete s.captured;
  s.captured = nullptr;
}

std::vector<std::string> Capture::lines() const {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  return *s.captured;
}

std::string Capture::text() const {
  std::string all;
  for (const auto& each : lines()) {
    all += each;
    all += '\n';
  }
  return all;
}

void Capture::clear() {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.captured->clear();
}

}  // namespace vemora::console
