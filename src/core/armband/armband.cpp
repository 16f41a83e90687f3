#include "core/armband/armband.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "core/armband/deferred_lines.h"
#include "core/armband/frame.h"
#include "core/console.h"
#include "core/text.h"

namespace vemora {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char handshake_command = '0';
constexpr char start_command = '2';
constexpr char end_command = '3';
constexpr char reset_gain_command = '4';
constexpr char calibrate_command = '5';
constexpr char close_command = '6';

// The pause between two looks at the input while draining it.
constexpr auto drain_pause = 10ms;
// An armband told to stop counts as stopped once its input stayed empty this many looks
// in a row: the frame in flight may still come in pieces.
constexpr int quiet_looks_after_stop = 5;
// Looks at a freshly opened port for bytes of an armband left streaming: its frames come
// in bursts, so one look right after the open may fall between two of them.
constexpr int looks_for_a_stream = 5;
// Looks, once bytes are waiting, for a frame's worth of them: an armband streams far more
// than a frame in this time, while a byte that came late to an earlier connect (its
// acknowledgement) lies still.
constexpr int looks_for_a_frame = 10;

void send(SerialPort& port, char command) { port.write(&command, 1); }

// Unwinds the connect scan when the link's owner cancels it; deliberately no
// std::exception, so that no candidate's error handling takes it for a port failure.
struct ScanCancelled {};

struct DrainResult {
  std::size_t dropped = 0;
  std::size_t still_waiting = 0;  // above zero: stopped by the deadline, bytes still coming
  bool cancelled = false;
};

// Reads and drops what is waiting until `quiet_looks` looks in a row find nothing (a
// pause before every look after the first), the deadline passes with bytes still coming,
// or a cancellation comes.
DrainResult drain_input(SerialPort& port, int quiet_looks, Clock::time_point deadline,
                        const Cancellation& cancellation) {
  DrainResult result;
  int quiet = 0;
  for (;;) {
    const std::size_t waiting = port.in_waiting();
    if (waiting == 0) {
      if (++quiet >= quiet_looks) return result;
    } else {
      quiet = 0;
      if (Clock::now() >= deadline) {
        result.still_waiting = waiting;
        return result;
      }
      result.dropped += port.read(waiting).size();
    }
    if (cancellation.wait_for(drain_pause)) {
      result.cancelled = true;
      return result;
    }
  }
}

// True when the input shows a stream: a frame's worth of bytes waiting. Nothing within
// `looks_for_a_stream` looks, or a few bytes that stay short of a frame within
// `looks_for_a_frame` looks, are no stream. A pause comes between two looks.
bool stream_arrives(SerialPort& port, const Cancellation& cancellation) {
  for (int look = 1;; ++look) {
    const std::size_t waiting = port.in_waiting();
    if (waiting >= frame_size) return true;
    if (waiting == 0 && look >= looks_for_a_stream) return false;
    if (look >= looks_for_a_frame) return false;
    if (cancellation.wait_for(drain_pause)) throw ScanCancelled{};
  }
}

double seconds_between(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// One silence or outage of `seconds` counted into `count` and `longest`.
void count_spell(std::uint64_t& count, double& longest, double seconds) {
  ++count;
  longest = std::max(longest, seconds);
}

// A silence of `seconds` counted into `figures`: an outage when reads failed in it, or
// when the stream ended in it (`ended`) after it had lasted `outage_silence_seconds`; a
// stall when it outlasted a read time-out; nothing when shorter.
void count_silence(LinkFigures& figures, double seconds, double read_timeout, bool reads_failed,
                   bool ended) {
  if (reads_failed || (ended && seconds >= outage_silence_seconds)) {
    count_spell(figures.outages, figures.longest_outage_seconds, seconds);
  } else if (seconds > read_timeout) {
    count_spell(figures.stalls, figures.longest_stall_seconds, seconds);
  }
}

}  // namespace

Armband::Armband() { s.set_cancellation(cancellation); }

Armband::~Armband() = default;

bool Armband::port_is_open() {
  std::lock_guard lock(port_mutex_);
  return s.is_open();
}

std::size_t Armband::frames_held() {
  std::lock_guard lock(port_mutex_);
  return aligner_.held_frames();
}

LinkFigures Armband::link_figures() {
  std::lock_guard lock(port_mutex_);
  return figures_at(Clock::now());
}

std::size_t Armband::frames_waiting() {
  std::lock_guard lock(port_mutex_);
  return (s.in_waiting() + aligner_.unfinished_bytes()) / frame_size;
}

void Armband::armband_connect() {
  std::lock_guard lock(port_mutex_);
  console::line("Attempting connection... Please wait.");
  // A port object is never opened twice: a new scan starts from a closed link.
  if (s.is_open()) {
    console::print("Closing port {} before the new scan.", s.port());
    s.close();
  }
  try {
    for (const std::string& name : get_serial_ports()) {
      if (cancellation->requested()) throw ScanCancelled{};
      if (handshake(name)) return;
    }
  } catch (const ScanCancelled&) {
    s.close();
    console::line("Connect scan stopped: the link is closing.");
  }
}

// One candidate of the scan; true when the armband answered there (the port stays open).
bool Armband::handshake(const std::string& name) {
  s.set_port(name);
  console::print("Handshaking at port: {}", name);
  try {
    s.open();
    end_transmission_left_running();
    send(s, handshake_command);
    if (cancellation->wait_for(1s)) throw ScanCancelled{};
    console::print("Bytes inWaiting: {}", s.in_waiting());
    const std::string answer = read_acknowledgement();
    console::print("Acknowledgement recieved: {}", text::byte_string(answer));
    if (answer.size() == 1 && answer[0] == armband_acknowledgement) {
      console::print("Connected at port: {}", name);
      CONNECTED = true;
      console::print("Connected = {}", CONNECTED ? "True" : "False");
      s.reset_input_buffer();
      return true;
    }
    s.close();
    console::line("no device");
  } catch (const PortInUse& error) {
    // Taken by another program between the probe and this open.
    console::line(error.what());
    s.close();
  } catch (const std::exception&) {
    // A port that fails during the handshake is simply not the armband.
    s.close();
  }
  return false;
}

// An armband left streaming (its window closed during a recording, or the program
// killed) would answer the "0" with frame bytes. The armband sends nothing unasked
// outside a transmission, so frames waiting before the handshake mean exactly that: end
// the transmission, let the input run dry and start the handshake from an empty input.
// A few bytes that are no frame (an acknowledgement that came late to an earlier
// connect) are dropped without a word: the answer to this handshake must be the first
// byte read after the "0".
void Armband::end_transmission_left_running() {
  if (!stream_arrives(s, *cancellation)) {
    if (s.in_waiting() > 0) s.reset_input_buffer();
    return;
  }
  console::print("Port {} is still streaming: ending its transmission before the handshake.",
                 s.port());
  send(s, end_command);
  const DrainResult drain = drain_input(s, quiet_looks_after_stop,
                                        Clock::now() + end_transmission_drain_limit, *cancellation);
  if (drain.cancelled) throw ScanCancelled{};
  s.reset_input_buffer();
}

// The one-byte answer; the port's read ends early when the scan is cancelled.
std::string Armband::read_acknowledgement() {
  std::string answer = s.read(1);
  if (cancellation->requested()) throw ScanCancelled{};
  return answer;
}

void Armband::armband_calibrate() {
  DeferredLines out;
  std::lock_guard lock(port_mutex_);
  send(s, calibrate_command);
  out.line("Calibration finished.");
}

void Armband::armband_reset_gain() {
  DeferredLines out;
  std::lock_guard lock(port_mutex_);
  send(s, reset_gain_command);
  out.line("Gain reset.");
}

void Armband::armband_start_transmission() {
  DeferredLines out;
  std::lock_guard lock(port_mutex_);
  // Whatever is left of an earlier transmission goes, so that the first byte read after
  // the "2" starts a frame: frame alignment rests on this.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1ms);
    s.reset_input_buffer();
  }
  aligner_.reset();
  figures_ = {};
  send(s, start_command);
  // The first silence is measured from the start: an armband that never sends has an
  // outage from here.
  last_arrival_ = Clock::now();
  read_failing_ = false;
  stream_running_ = true;
  std::this_thread::sleep_for(1ms);
  out.line("Transmission started...");
}

void Armband::armband_end_transmission() {
  DeferredLines out;
  std::lock_guard lock(port_mutex_);
  end_stream_figures();
  send(s, end_command);
  out.line("Transmission ended.");
  // Drain the frames still in flight. An armband that keeps sending would keep this loop
  // (and the port lock) forever, so it is bounded; the next start of transmission flushes
  // whatever is left.
  const DrainResult drain =
      drain_input(s, 1, Clock::now() + end_transmission_drain_limit, *cancellation);
  if (drain.still_waiting > 0) {
    out.print(
        "Drain of port {} stopped after {} ms with the armband still sending ({} bytes "
        "dropped, {} still waiting).",
        s.port(), end_transmission_drain_limit.count(), drain.dropped, drain.still_waiting);
  }
}

void Armband::armband_close_exit() {
  DeferredLines out;
  std::lock_guard lock(port_mutex_);
  try {
    send(s, close_command);
    s.reset_input_buffer();
  } catch (const PortError&) {
    // The armband is gone or not answering: the link is closed all the same, so that a
    // dead port does not stay open; the caller still learns of the failure.
    s.close();
    throw;
  }
  s.close();
  out.line("Disconnected");
}

namespace {

void print_realignments(const StreamAligner::Output& judged) {
  for (const std::size_t dropped : judged.realignments)
    console::print("Stream re-aligned: {} bytes dropped.", dropped);
}

SampleRows rows_of(const StreamAligner::Output& judged) {
  SampleRows rows;
  rows.reserve(judged.frames.size() * samples_per_frame);
  for (const StreamAligner::Frame& frame : judged.frames) {
    const FrameRows decoded = decode_frame(FrameBytes(frame));
    rows.insert(rows.end(), decoded.begin(), decoded.end());
  }
  return rows;
}

}  // namespace

SampleRows Armband::armband_get_sample() {
  StreamAligner::Output judged;
  SerialPort::CountedRead counted;
  {
    // The lines are printed once the lock is released (as DeferredLines would, without
    // its allocations: this runs 120 times a second). A read that fails prints none.
    std::lock_guard lock(port_mutex_);
    try {
      counted = s.read_counted(aligner_.bytes_wanted());
    } catch (const PortError&) {
      read_failing_ = stream_running_;
      throw;
    }
    note_arrivals(counted);
    // A read that ends short (a stall, or the stream's end) leaves an unfinished frame
    // with the aligner: its rest comes with the next read.
    judged = aligner_.push(std::span(reinterpret_cast<const std::uint8_t*>(counted.bytes.data()),
                                     counted.bytes.size()));
    count_frames(judged);
  }
  console::print("Bytes in waiting 1: {}", counted.waiting_before);
  console::print("Bytes in waiting 2: {}", counted.waiting_after);
  console::print("Data length: {}", counted.bytes.size());
  print_realignments(judged);
  return rows_of(judged);
}

SampleRows Armband::armband_release_held_frames() {
  StreamAligner::Output judged;
  {
    std::lock_guard lock(port_mutex_);
    judged = aligner_.finish();
    count_frames(judged);
  }
  print_realignments(judged);
  return rows_of(judged);
}

void Armband::count_frames(const StreamAligner::Output& judged) {
  figures_.frames += judged.frames.size();
  for (const std::size_t dropped : judged.realignments) figures_.bytes_dropped += dropped;
}

double Armband::read_timeout_seconds() const {
  return std::chrono::duration<double>(s.settings().read_timeout).count();
}

// Bytes that came end the silence since the last byte.
void Armband::note_arrivals(const SerialPort::CountedRead& counted) {
  if (!stream_running_ || !counted.first_arrival) return;
  count_silence(figures_, seconds_between(last_arrival_, *counted.first_arrival),
                read_timeout_seconds(), read_failing_, false);
  read_failing_ = false;
  last_arrival_ = *counted.last_arrival;
}

// The figures with the silence under way counted as if the stream ended in it. A
// recording whose time runs out during an ordinary stall is not a link that went down.
LinkFigures Armband::figures_at(Clock::time_point now) const {
  LinkFigures figures = figures_;
  if (stream_running_) {
    count_silence(figures, seconds_between(last_arrival_, now), read_timeout_seconds(),
                  read_failing_, true);
  }
  return figures;
}

void Armband::end_stream_figures() {
  figures_ = figures_at(Clock::now());
  stream_running_ = false;
  read_failing_ = false;
}

}  // namespace vemora
