#include "core/console.h"

#if defined(__linux__)
#include <pthread.h>
#endif

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/standard_output.h"

namespace vemora::console {
namespace {

using Clock = std::chrono::steady_clock;

// What the callers and the writer share. It is made once and never destroyed: the
// writer thread is detached and may still be stuck in a write when the program ends.
struct Sink {
  std::mutex mutex;
  std::condition_variable lines_waiting;  // the writer waits on it
  std::condition_variable lines_settled;  // flush() waits on it
  // Whole lines, each with its line feed, one after the other. The writer swaps it with
  // a buffer of its own, so both keep their room and a stream of lines allocates nothing.
  std::string queue;
  std::uint64_t queue_lines = 0;  // lines in `queue`
  // When the writer must write what has gathered: a batch pause after the first line
  // that woke it, or after its last write while lines keep coming.
  Clock::time_point batch_due;
  // When the first of the queued lines came; a caller that finds them a ripe age old
  // nudges the writer (once: `writer_nudged`) so that it writes them before batch_due.
  Clock::time_point batch_started;
  bool writer_nudged = false;
  std::uint64_t dropped = 0;     // lines refused while the queue was full, not yet told
  std::uint64_t unwritable = 0;  // lines the output refused, not yet told
  std::uint64_t queued = 0;      // lines ever queued
  std::uint64_t settled = 0;     // of those, lines written or found unwritable
  bool writer_started = false;
  bool writer_idle = false;                      // waiting for a first line: it must wake it
  int flush_waiters = 0;                         // flush() calls waiting: the writer does not pause
  std::vector<std::string>* captured = nullptr;  // non-null while a Capture is alive
};

// How long the writer lets a burst of lines gather before writing it, counted from the
// first line of the batch or from its last write: within the 50 ms in which a line must
// reach the output, with room for the write itself. Every wake-up of the writer costs a
// system call on each side, so the longer the batch, the cheaper a stream of lines (a
// live test writes 600 a second).
constexpr auto batch_pause = std::chrono::milliseconds(45);

// While lines keep coming, the caller that queues a line behind one this old wakes the
// writer, ahead of its batch pause. A timer that wakes an idle processor costs far more
// than a wake-up from a thread that is running anyway (on a virtual machine, tens of
// microseconds), so a stream's batches are written on its own wake-ups and the writer's
// timer only bounds the wait of the last lines before a pause. Early enough that the
// next line of a stream at the armband's pace (a frame every 8.3 ms) comes before the
// batch pause is over.
constexpr auto ripe_batch_age = std::chrono::milliseconds(25);

Sink& sink() {
  static Sink* const instance = new Sink;
  return *instance;
}

// The writer's thread shows under a name of its own in the system's tools, apart from
// the thread that started it.
void name_writer_thread() {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), "console");
#endif
}

// Writes one batch: the lines the output refused came before it, those dropped from a
// full queue after it (while the queue was full, nothing was added to it). Says whether
// everything was written.
bool write_batch(const std::string& batch, std::uint64_t unwritable, std::uint64_t dropped) {
  if (unwritable == 0 && dropped == 0) return write_standard_output(batch);
  std::string text;
  if (unwritable > 0) {
    text += fmt::format("Console: {} lines could not be written to standard output.\n", unwritable);
  }
  text += batch;
  if (dropped > 0) {
    text += fmt::format("Console: {} lines dropped while standard output was blocked.\n", dropped);
  }
  return write_standard_output(text);
}

// Writes what has gathered: takes all queued lines at once, writes them with one call
// with the lock released, and counts them settled. Call with the lock held.
void write_gathered_lines(Sink& s, std::unique_lock<std::mutex>& lock, std::string& batch) {
  batch.swap(s.queue);
  const std::uint64_t lines = std::exchange(s.queue_lines, 0);
  const std::uint64_t unwritable = std::exchange(s.unwritable, 0);
  const std::uint64_t dropped = std::exchange(s.dropped, 0);
  lock.unlock();
  bool written = false;
  try {
    written = write_batch(batch, unwritable, dropped);
  } catch (...) {
    // Out of memory for the batch's notices: its lines are lost like unwritable ones.
  }
  batch.clear();
  lock.lock();
  // All of them came before the next batch, so they are told before it.
  if (!written) s.unwritable += unwritable + lines + dropped;
  s.settled += lines;
  s.lines_settled.notify_all();
}

// The writer thread: the first line into an empty queue wakes it; it then lets the lines
// of the same burst gather until the batch is due (a frame's three lines, a job's
// report) and writes them. While lines keep coming (a recording, a live test), it sleeps
// at most one batch pause after each write and writes what came meanwhile, woken by the
// caller whose line finds the batch ripe, so a stream costs one wake-up and one write per
// batch, on the stream's own wake-ups. It goes back to waiting for a first line only
// after a pause in which none came.
[[noreturn]] void write_queued_lines() {
  name_writer_thread();
  Sink& s = sink();
  std::string batch;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.writer_idle = true;
    s.lines_waiting.wait(lock, [&s] { return !s.queue.empty(); });
    s.writer_idle = false;
    // batch_due was set by the line that woke the writer, then by each write.
    for (;;) {
      s.writer_nudged = false;
      s.lines_waiting.wait_until(lock, s.batch_due,
                                 [&s] { return s.flush_waiters > 0 || s.writer_nudged; });
      if (s.queue.empty()) break;
      write_gathered_lines(s, lock, batch);
      s.batch_due = Clock::now() + batch_pause;
    }
  }
}

// Queues one line; drops it (counted) when the queue is full. Says whether the writer
// must be woken (the caller notifies it once the lock is released, so that the writer
// does not wake only to wait for the lock). Call with the lock held.
bool enqueue(Sink& s, std::string_view text) {
  const std::size_t bytes = text.size() + 1;
  // A line longer than the whole queue still goes out when nothing else waits.
  if (!s.queue.empty() && s.queue.size() + bytes > max_queued_bytes) {
    ++s.dropped;
    return false;
  }
  if (!s.writer_started) {
    std::thread(write_queued_lines).detach();
    s.writer_started = true;
  }
  // A writer asleep on an empty queue needs waking, and its batch is due a pause after
  // this line. One that is gathering a batch, writing or pausing after a write takes this
  // line with the rest, when its own pause is over, or sooner when this line finds the
  // batch ripe and nudges it.
  const Clock::time_point now = Clock::now();
  const bool wake_writer = s.writer_idle && s.queue.empty();
  if (wake_writer) s.batch_due = now + batch_pause;
  if (s.queue.empty()) s.batch_started = now;
  const bool nudge_writer =
      !s.writer_idle && !s.writer_nudged && now - s.batch_started >= ripe_batch_age;
  if (nudge_writer) s.writer_nudged = true;
  s.queue.append(text);
  s.queue.push_back('\n');
  ++s.queue_lines;
  ++s.queued;
  return wake_writer || nudge_writer;
}

// At the program's end the lines still queued are written, within a bound: a blocked
// output must not keep the program from ending.
struct FlushAtExit {
  ~FlushAtExit() { flush(std::chrono::milliseconds(500)); }
} flush_at_exit;

}  // namespace

fmt::memory_buffer& thread_line_buffer() {
  thread_local fmt::memory_buffer buffer;
  return buffer;
}

void line(std::string_view text) {
  Sink& s = sink();
  bool wake_writer = false;
  {
    std::lock_guard lock(s.mutex);
    try {
      if (s.captured != nullptr) {
        s.captured->emplace_back(text);
        return;
      }
      wake_writer = enqueue(s, text);
    } catch (...) {
      // No memory or no thread for the line: it is lost, never an error for the caller,
      // which is often reporting an error of its own.
      ++s.unwritable;
    }
  }
  // The sink is never destroyed, so the notification is safe without the lock; a writer
  // that has not begun to wait yet sees the queue (or the nudge) under the lock first.
  if (wake_writer) s.lines_waiting.notify_one();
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
