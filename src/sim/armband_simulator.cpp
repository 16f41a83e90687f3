#include "sim/armband_simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "core/armband/armband.h"
#include "sim/frame_synthesizer.h"
#include "sim/gesture_clock.h"
#include "sim/pseudo_terminal.h"
#include "sim/replay_recording.h"
#include "sim/simulated_wearer.h"
#include "sim/wake_pipe.h"

namespace vemora::sim {
namespace {

using Clock = std::chrono::steady_clock;

void require(bool condition, const char* message) {
  if (!condition) throw std::invalid_argument(std::string("armband simulator: ") + message);
}

// Bytes on their way to the host. A frame is logged once its last byte is handed over.
// A chunk with a pause waits that long after the chunk before it was handed over.
struct OutgoingChunk {
  std::string bytes;
  std::size_t written = 0;
  std::optional<int> frame_gesture;
  std::chrono::milliseconds pause{0};
  std::optional<std::chrono::steady_clock::time_point> not_before{};
  // A frame split by a mid-frame stall: its first part is not logged, its second part
  // logs the whole frame.
  bool frame_head = false;
  std::string sent_before{};
};

// How long a device that vanishes after N frames waits for the host to read them.
constexpr auto vanish_linger = std::chrono::milliseconds(500);

std::uint64_t frames_per_cycle(const SimulatorOptions& options) {
  const double seconds = std::chrono::duration<double>(options.cycle_period).count();
  return static_cast<std::uint64_t>(std::max(1.0, std::round(seconds * options.frames_per_second)));
}

// Checked after the gesture count, which the wearer's gestures must lie within.
void require_valid_wearer(const SimulatorOptions& options) {
  require(options.reaction_time.count() >= 0, "reaction time must not be negative");
  require(std::isfinite(options.error_share) && options.error_share >= 0.0 &&
              options.error_share <= 1.0,
          "error share must be 0..1");
  std::vector<bool> performs(static_cast<std::size_t>(options.gesture_count), true);
  for (const int gesture : options.never_performs) {
    require(gesture >= 0 && gesture < options.gesture_count,
            "never-performed gestures must be 0..gesture count - 1");
    performs[static_cast<std::size_t>(gesture)] = false;
  }
  require(options.error_share == 0.0 || std::count(performs.begin(), performs.end(), true) >= 2,
          "an error share above 0 needs two gestures the wearer performs");
}

}  // namespace

std::vector<float> edge_imu_values() {
  using limits = std::numeric_limits<float>;
  return {limits::quiet_NaN(),
          limits::infinity(),
          -limits::infinity(),
          -0.0f,
          limits::denorm_min(),
          -0x1.fffffcp-127f,  // largest subnormal
          limits::min(),
          limits::max(),
          -limits::max(),
          1e30f,
          -1e-30f,
          std::bit_cast<float>(0xFFFFFFFFu)};
}

SimulatorOptions::~SimulatorOptions() = default;

void validate(const SimulatorOptions& options) {
  require(std::isfinite(options.frames_per_second) && options.frames_per_second > 0.0,
          "frames per second must be positive");
  require(options.frames_per_second <= link_frames_per_second_limit + 1e-9,
          "frames per second above what the link carries (about 120)");
  require(options.gesture_count >= 1 && options.gesture_count <= max_gesture_count,
          "gesture count must be 1..125");
  require(options.first_gesture >= 0, "first gesture must not be negative");
  require(options.schedule != GestureSchedule::cycle_while_streaming ||
              options.cycle_period.count() > 0,
          "cycle period must be positive");
  require(options.short_frame_every >= 0, "short frame interval must not be negative");
  require(
      options.short_frame_length >= 0 && options.short_frame_length < static_cast<int>(frame_size),
      "short frame length must be 0..207");
  require(options.nan_every >= 0, "NaN interval must not be negative");
  require(options.nan_imu_index >= 0 && options.nan_imu_index < static_cast<int>(imu_float_count),
          "NaN float index must be 0..11");
  require(options.edge_every >= 0, "edge-value interval must not be negative");
  require(options.vanish_after_frames >= 0, "vanish count must not be negative");
  require(options.keep_sending_after_stop.count() >= 0, "keep-sending time must not be negative");
  require(options.stall_after_frames >= 0, "stall count must not be negative");
  require(options.stall_for.count() >= 0, "stall time must not be negative");
  require(options.mid_frame_stall_every >= 0, "mid-frame stall interval must not be negative");
  require(options.mid_frame_stall_after_bytes >= 1 &&
              options.mid_frame_stall_after_bytes < static_cast<int>(frame_size),
          "mid-frame stall bytes must be 1..207");
  require(options.mid_frame_stall_for.count() >= 0, "mid-frame stall time must not be negative");
  require(!options.fsr_level || (*options.fsr_level >= 0 && *options.fsr_level <= 255),
          "FSR level must be 0..255");
  require(!options.pace_phase || (*options.pace_phase >= 0.0 && *options.pace_phase < 1.0),
          "pace phase must be at least 0 and below 1");
  require_valid_wearer(options);
}

std::chrono::steady_clock::time_point next_instant_at_phase(
    std::chrono::steady_clock::time_point now, std::chrono::duration<double> period, double phase) {
  using Clock = std::chrono::steady_clock;
  const double since_epoch = std::chrono::duration<double>(now.time_since_epoch()).count();
  const double offset = phase * period.count();
  const double periods = std::ceil((since_epoch - offset) / period.count());
  const auto due = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(offset + periods * period.count())));
  // The rounding of the conversion may land a tick before `now`.
  return std::max(due, now);
}

struct ArmbandSimulator::Impl {
  explicit Impl(SimulatorOptions o)
      : options(validated(o)),
        clock(o.schedule, o.first_gesture, o.gesture_count, frames_per_cycle(o)),
        synthesizer(o.seed, o.frames_per_second),
        frame_period(1.0 / o.frames_per_second),
        wearer(options),
        schedule_gesture(clock.current()) {
    if (o.fsr_level) synthesizer.hold_fsr_level(*o.fsr_level);
    thread = std::thread([this] { serve(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stop_requested = true;
    }
    wake.wake();
    thread.join();
  }

  static SimulatorOptions validated(const SimulatorOptions& o) {
    validate(o);
    return o;
  }

  // --- the service thread -------------------------------------------------------------
  void serve() noexcept {
    try {
      while (serve_once()) {
      }
    } catch (...) {
      // Nothing here should throw; if it does, the device is gone rather than the process.
    }
    if (vanish_count_reached()) linger_until_read();
    close_device();
  }

  // One round: wait for a command, room to write or the next frame's time; then act.
  // Returns false when the service ends.
  bool serve_once() {
    pollfd fds[2] = {{pty.master_fd(), POLLIN, 0}, {wake.read_fd(), POLLIN, 0}};
    if (!outgoing.empty() && !stalled_mid_frame()) fds[0].events |= POLLOUT;
    const int ready = ::poll(fds, 2, poll_timeout_ms());
    if (ready < 0 && errno != EINTR) return false;

    if (fds[1].revents & POLLIN) wake.drain();
    if (stop_or_vanish_requested()) return false;
    if (const auto outage = take_stall_request()) begin_stall(*outage);
    // The own slave descriptor keeps hosts' closes from hanging up the master; anything
    // of the kind means the pseudo-terminal is broken.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    if ((fds[0].revents & POLLIN) && !read_commands()) return false;
    if (!stream_due_frame()) return false;
    if (!outgoing.empty() && !write_outgoing()) return false;
    return !vanish_count_reached();
  }

  int poll_timeout_ms() const {
    if (stalled_mid_frame()) return milliseconds_until(*outgoing.front().not_before);
    if (!streaming_now) return -1;
    if (replay_exhausted() && !stop_at) return -1;
    auto until = stop_at ? std::min(*stop_at, next_frame_due()) : next_frame_due();
    if (!outgoing.empty()) {
      if (!stop_at) return -1;  // POLLOUT wakes us; no new frame before this one is out
      until = *stop_at;
    }
    return milliseconds_until(until);
  }

  static int milliseconds_until(Clock::time_point until) {
    const auto wait = until - Clock::now();
    if (wait <= Clock::duration::zero()) return 0;
    // Round up: waking early would only spin, and the frame schedule is kept by the clock.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
  }

  // The rest of a frame waits out its mid-frame stall.
  bool stalled_mid_frame() const {
    return !outgoing.empty() && outgoing.front().not_before &&
           Clock::now() < *outgoing.front().not_before;
  }

  bool read_commands() {
    char buffer[64];
    for (;;) {
      const ssize_t n = ::read(pty.master_fd(), buffer, sizeof buffer);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) handle_command(buffer[i]);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }

  void handle_command(char command) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(command);
    }
    switch (command) {
      case '0':
        answer_handshake();
        break;
      case '2':
        start_streaming();
        break;
      case '3':
        end_streaming();
        break;
      case '6':
        end_session();
        break;
      default:  // "4", "5" and anything unknown: taken silently
        break;
    }
    publish_state();
  }

  void answer_handshake() {
    if (options.silent) return;
    const char answer = options.wrong_acknowledgement.value_or(armband_acknowledgement);
    outgoing.push_back({std::string(1, answer), 0, std::nullopt});
  }

  void start_streaming() {
    // A start begins at a frame boundary: what is left of an earlier frame is dropped.
    drop_unsent_frames();
    clock.on_start();
    if (options.replay) choose_replay_file();
    streaming_now = true;
    stop_at.reset();
    catching_up = false;
    restart_pacing(Clock::now());
  }

  void end_streaming() {
    if (!streaming_now || options.never_stop) return;
    if (options.keep_sending_after_stop.count() > 0) {
      if (!stop_at) stop_at = Clock::now() + options.keep_sending_after_stop;
      return;
    }
    streaming_now = false;  // the frame in flight is still finished
  }

  void end_session() {
    streaming_now = false;
    stop_at.reset();
    outgoing.clear();
    clock.on_session_end();
    replay_starts = 0;
  }

  // --- replay ---------------------------------------------------------------------------
  void choose_replay_file() {
    const std::size_t count = options.replay->files.size();
    std::size_t index = replay_starts++;
    if (options.replay_cycle && count > 0) index %= count;
    replay_index = index;
    replay_file = index < count ? &options.replay->files[index] : nullptr;
    replay_next = 0;
  }

  bool replay_paced_by_time() const { return options.replay && options.replay_paced_by_time; }

  // Nothing is left to send of the file of this start.
  bool replay_exhausted() const {
    return options.replay && (replay_file == nullptr || replay_next >= replay_file->frames.size());
  }

  // The time from the file's first frame to the frame to send next.
  Clock::duration replay_offset() const {
    if (replay_exhausted()) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(replay_file->offsets[replay_next]));
  }

  void drop_unsent_frames() {
    std::erase_if(outgoing, [](const OutgoingChunk& c) { return c.frame_gesture.has_value(); });
  }

  // The next frame is due at `origin`, the ones after it at the pace.
  void restart_pacing(Clock::time_point origin) {
    if (replay_paced_by_time()) {
      pacing_origin = origin - replay_offset();
    } else {
      pacing_origin = options.pace_phase
                          ? next_instant_at_phase(origin, frame_period, *options.pace_phase)
                          : origin;
    }
    frames_since_origin = 0;
  }

  Clock::time_point next_frame_due() const {
    if (replay_paced_by_time()) return pacing_origin + replay_offset();
    const auto offset = std::chrono::duration<double>(frame_period.count() *
                                                      static_cast<double>(frames_since_origin));
    return pacing_origin + std::chrono::duration_cast<Clock::duration>(offset);
  }

  // Queues the next frame when it is due and nothing is still on its way out.
  bool stream_due_frame() {
    if (!streaming_now) return true;
    const auto now = Clock::now();
    if (stop_at && now >= *stop_at) {
      streaming_now = false;
      stop_at.reset();
      publish_state();
      return true;
    }
    if (replay_exhausted() || !outgoing.empty() || now < next_frame_due()) return true;
    if (stall_due()) {
      stalled = true;
      begin_stall(options.stall_for);
      return true;
    }
    // A host that stopped reading held us back: start the schedule over rather than burst.
    // Not so behind a mid-frame stall: the frames that fell due in it follow at once.
    if (now - next_frame_due() <= frame_period) catching_up = false;
    if (!catching_up && now - next_frame_due() > 2 * frame_period) restart_pacing(now);
    ++frames_since_origin;
    queue_frame();
    return true;
  }

  void queue_frame() {
    ++frame_number;
    const int carried = options.replay ? static_cast<int>(replay_index) : carried_gesture();
    FrameBytes frame =
        options.replay ? replay_file->frames[replay_next++] : synthesizer.next_frame(carried);
    if (options.nan_every > 0 && frame_number % static_cast<std::uint64_t>(options.nan_every) == 0)
      put_imu_float(frame, static_cast<std::size_t>(options.nan_imu_index),
                    std::numeric_limits<float>::quiet_NaN());
    if (options.edge_every > 0 &&
        frame_number % static_cast<std::uint64_t>(options.edge_every) == 0)
      put_edge_values(frame);
    std::size_t length = frame_size;
    if (options.short_frame_every > 0 &&
        frame_number % static_cast<std::uint64_t>(options.short_frame_every) == 0)
      length = static_cast<std::size_t>(options.short_frame_length);
    std::string bytes(frame.begin(), frame.begin() + static_cast<long>(length));
    if (mid_frame_stall_due() && static_cast<int>(length) > options.mid_frame_stall_after_bytes) {
      const auto head = static_cast<std::size_t>(options.mid_frame_stall_after_bytes);
      outgoing.push_back({bytes.substr(0, head), 0, carried, {}, {}, true});
      outgoing.push_back({bytes.substr(head),
                          0,
                          carried,
                          options.mid_frame_stall_for,
                          {},
                          false,
                          bytes.substr(0, head)});
      catching_up = true;
      return;
    }
    outgoing.push_back({std::move(bytes), 0, carried});
  }

  // Decided as the frame is made, so that a frame sent after a reaction time has passed
  // carried the gesture of a prompt no earlier than it.
  int carried_gesture() const {
    std::lock_guard lock(mutex);
    return wearer.holding(Clock::now(), clock.current());
  }

  bool mid_frame_stall_due() const {
    return options.mid_frame_stall_every > 0 &&
           frame_number % static_cast<std::uint64_t>(options.mid_frame_stall_every) == 0;
  }

  void put_edge_values(FrameBytes& frame) {
    static const std::vector<float> values = edge_imu_values();
    const std::uint64_t edge_frame = frame_number / static_cast<std::uint64_t>(options.edge_every);
    for (std::size_t i = 0; i < imu_float_count; ++i)
      put_imu_float(frame, i, values[(edge_frame + i) % values.size()]);
  }

  bool write_outgoing() {
    while (!outgoing.empty()) {
      OutgoingChunk& chunk = outgoing.front();
      if (stalled_mid_frame()) return true;
      // A chunk that ends a frame is written and logged under the lock as one step: the
      // host may take the frame as soon as its last byte is written, and whoever reads
      // the log after that finds it there.
      std::unique_lock lock(mutex, std::defer_lock);
      const bool ends_frame = chunk.frame_gesture && !chunk.frame_head;
      if (ends_frame) lock.lock();
      if (chunk.written < chunk.bytes.size()) {
        const ssize_t n = ::write(pty.master_fd(), chunk.bytes.data() + chunk.written,
                                  chunk.bytes.size() - chunk.written);
        if (n < 0) {
          if (errno == EINTR) continue;
          return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        chunk.written += static_cast<std::size_t>(n);
        if (chunk.written < chunk.bytes.size()) return true;
      }
      if (ends_frame) log_sent_frame(*chunk.frame_gesture, chunk.sent_before + chunk.bytes);
      outgoing.pop_front();
      if (!outgoing.empty() && outgoing.front().pause.count() > 0 && !outgoing.front().not_before)
        outgoing.front().not_before = Clock::now() + outgoing.front().pause;
    }
    return true;
  }

  // Under `mutex`.
  void log_sent_frame(int carried, const std::string& bytes) {
    clock.on_frame_sent();
    ++frames_sent;
    if (options.log_frames) log.push_back({Clock::now(), carried, bytes});
    schedule_gesture = clock.current();
  }

  // A link outage: the next frame is due once it is over, so poll() sleeps till then.
  void begin_stall(std::chrono::milliseconds outage) { restart_pacing(Clock::now() + outage); }

  std::optional<std::chrono::milliseconds> take_stall_request() {
    std::lock_guard lock(mutex);
    return std::exchange(stall_request, std::nullopt);
  }

  bool stall_due() const {
    return options.stall_after_frames > 0 && !stalled &&
           frame_number >= static_cast<std::uint64_t>(options.stall_after_frames);
  }

  bool vanish_count_reached() const {
    if (options.vanish_after_frames <= 0) return false;
    std::lock_guard lock(mutex);
    return frames_sent >= static_cast<std::uint64_t>(options.vanish_after_frames);
  }

  // Gives the host a moment to read the last frames before the device goes, so that it
  // sees exactly N frames and then the hang-up.
  // Written bytes reach the host's input queue a moment later, so the queue must be
  // found empty a few times in a row.
  void linger_until_read() noexcept {
    const auto deadline = Clock::now() + vanish_linger;
    int empty_checks = 0;
    while (empty_checks < 5 && Clock::now() < deadline && !stop_or_vanish_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      empty_checks = pty.host_unread_bytes() > 0 ? 0 : empty_checks + 1;
    }
  }

  bool stop_or_vanish_requested() const {
    std::lock_guard lock(mutex);
    return stop_requested || vanish_requested;
  }

  void publish_state() {
    std::lock_guard lock(mutex);
    is_streaming = streaming_now;
    schedule_gesture = clock.current();
  }

  // Ends the device for good: hosts holding the port see EIO and a hang-up.
  // Closed under the lock, so that whoever sees the hang-up also sees it published.
  void close_device() noexcept {
    std::lock_guard lock(mutex);
    pty.close();
    is_streaming = false;
    has_vanished = true;
    vanished_changed.notify_all();
  }

  // --- set up once ----------------------------------------------------------------------
  const SimulatorOptions options;
  PseudoTerminal pty;
  WakePipe wake;

  // --- owned by the service thread ------------------------------------------------------
  GestureClock clock;
  FrameSynthesizer synthesizer;
  const std::chrono::duration<double> frame_period;
  bool streaming_now = false;
  std::optional<Clock::time_point> stop_at;  // set by "3" while keep_sending_after_stop
  Clock::time_point pacing_origin;
  std::uint64_t frames_since_origin = 0;
  std::uint64_t frame_number = 0;           // frames made, for the every-Nth faults
  bool stalled = false;                     // the one outage of stall_after_frames has begun
  bool catching_up = false;  // frames that fell due in a mid-frame stall are still to go
  std::size_t replay_starts = 0;            // starts since the session began, for the file order
  std::size_t replay_index = 0;             // the file of this start
  const ReplayFile* replay_file = nullptr;  // that file, or none past the last file
  std::size_t replay_next = 0;              // its next frame to send
  std::deque<OutgoingChunk> outgoing;

  // --- shared with the callers, under `mutex` -------------------------------------------
  mutable std::mutex mutex;
  std::condition_variable vanished_changed;
  std::string commands;
  std::vector<FrameLogEntry> log;
  std::uint64_t frames_sent = 0;
  SimulatedWearer wearer;
  int schedule_gesture = 0;  // the gesture the schedule leads to
  bool is_streaming = false;
  bool has_vanished = false;
  bool stop_requested = false;
  bool vanish_requested = false;
  std::optional<std::chrono::milliseconds> stall_request;

  std::thread thread;  // last: it starts once everything above exists
};

ArmbandSimulator::ArmbandSimulator(SimulatorOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ArmbandSimulator::~ArmbandSimulator() = default;

const std::string& ArmbandSimulator::port_path() const { return impl_->pty.port_path(); }

std::string ArmbandSimulator::received_commands() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->commands;
}

std::uint64_t ArmbandSimulator::frames_sent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frames_sent;
}

std::vector<FrameLogEntry> ArmbandSimulator::frame_log() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

int ArmbandSimulator::current_gesture() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->wearer.holding(Clock::now(), impl_->schedule_gesture);
}

bool ArmbandSimulator::streaming() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->is_streaming;
}

bool ArmbandSimulator::vanished() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->has_vanished;
}

void ArmbandSimulator::stall(std::chrono::milliseconds outage) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stall_request = outage;
  }
  impl_->wake.wake();
}

void ArmbandSimulator::prompt(int gesture) {
  if (impl_->options.replay)
    throw std::logic_error("armband simulator: a replay streams recorded frames, not a wearer");
  std::lock_guard lock(impl_->mutex);
  impl_->wearer.prompt(gesture, Clock::now(), impl_->schedule_gesture);
}

void ArmbandSimulator::release_prompt() {
  std::lock_guard lock(impl_->mutex);
  impl_->wearer.release();
}

void ArmbandSimulator::vanish() {
  std::unique_lock lock(impl_->mutex);
  impl_->vanish_requested = true;
  impl_->wake.wake();
  impl_->vanished_changed.wait(lock, [this] { return impl_->has_vanished; });
}

}  // namespace vemora::sim
