#include "core/armband/armband.h"

#include <fmt/format.h>

#include <thread>

#include "core/armband/frame.h"
#include "core/console.h"
#include "core/text.h"

namespace vemora {

namespace {

using namespace std::chrono_literals;

constexpr char handshake_command = '0';
constexpr char start_command = '2';
constexpr char end_command = '3';
constexpr char reset_gain_command = '4';
constexpr char calibrate_command = '5';
constexpr char close_command = '6';

void send(SerialPort& port, char command) { port.write(&command, 1); }

}  // namespace

Armband::Armband() = default;

Armband::~Armband() = default;

bool Armband::port_is_open() {
  std::lock_guard lock(port_mutex_);
  return s.is_open();
}

void Armband::armband_connect() {
  std::lock_guard lock(port_mutex_);
  console::line("Attempting connection... Please wait.");
  // A port object is never opened twice: a new scan starts from a closed link.
  if (s.is_open()) {
    console::print("Closing port {} before the new scan.", s.port());
    s.close();
  }
  for (const std::string& name : get_serial_ports()) {
    s.set_port(name);
    console::print("Handshaking at port: {}", name);
    try {
      s.open();
      send(s, handshake_command);
      std::this_thread::sleep_for(1s);
      console::print("Bytes inWaiting: {}", s.in_waiting());
      // Nothing is flushed before the "0": if the port was already sending, its first
      // byte is the one judged.
      const std::string answer = s.read(1);
      console::print("Acknowledgement recieved: {}", text::byte_string(answer));
      if (answer.size() == 1 && answer[0] == armband_acknowledgement) {
        console::print("Connected at port: {}", name);
        CONNECTED = true;
        console::print("Connected = {}", CONNECTED ? "True" : "False");
        s.reset_input_buffer();
        return;
      }
      s.close();
      console::line("no device");
    } catch (const std::exception&) {
      // A port that fails during the handshake is simply not the armband.
      s.close();
    }
  }
}

void Armband::armband_calibrate() {
  std::lock_guard lock(port_mutex_);
  send(s, calibrate_command);
  console::line("Calibration finished.");
}

void Armband::armband_reset_gain() {
  std::lock_guard lock(port_mutex_);
  send(s, reset_gain_command);
  console::line("Gain reset.");
}

void Armband::armband_start_transmission() {
  std::lock_guard lock(port_mutex_);
  // Whatever is left of an earlier transmission goes, so that the first byte read after
  // the "2" starts a frame: frame alignment rests on this.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1ms);
    s.reset_input_buffer();
  }
  aligner_.reset();
  send(s, start_command);
  std::this_thread::sleep_for(1ms);
  console::line("Transmission started...");
}

void Armband::armband_end_transmission() {
  std::lock_guard lock(port_mutex_);
  send(s, end_command);
  console::line("Transmission ended.");
  // Drain the frames still in flight. An armband that keeps sending would keep this loop
  // (and the port lock) forever, so it is bounded; the next start of transmission flushes
  // whatever is left.
  const auto deadline = std::chrono::steady_clock::now() + end_transmission_drain_limit;
  std::size_t dropped = 0;
  for (std::size_t waiting = s.in_waiting(); waiting > 0; waiting = s.in_waiting()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      console::print(
          "Drain of port {} stopped after {} ms with the armband still sending ({} bytes "
          "dropped, {} still waiting).",
          s.port(), end_transmission_drain_limit.count(), dropped, waiting);
      return;
    }
    dropped += s.read(waiting).size();
    std::this_thread::sleep_for(10ms);
  }
}

void Armband::armband_close_exit() {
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
  console::line("Disconnected");
}

SampleRows Armband::armband_get_sample() {
  StreamAligner::Output judged;
  {
    std::lock_guard lock(port_mutex_);
    console::print("Bytes in waiting 1: {}", s.in_waiting());
    const std::size_t wanted = aligner_.bytes_wanted();
    const std::string bytes = s.read(wanted);
    console::print("Bytes in waiting 2: {}", s.in_waiting());
    console::print("Data length: {}", bytes.size());
    // A read that ends short means the stream stopped or stalled mid-frame: the unfinished
    // frame is dropped and the next byte is taken to start a frame.
    if (bytes.size() == wanted)
      judged = aligner_.push(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    else
      aligner_.drop_unfinished_frame();
  }
  for (const std::size_t dropped : judged.realignments)
    console::print("Stream re-aligned: {} bytes dropped.", dropped);
  SampleRows rows;
  rows.reserve(judged.frames.size() * samples_per_frame);
  for (const StreamAligner::Frame& frame : judged.frames) {
    const FrameRows decoded = decode_frame(FrameBytes(frame));
    rows.insert(rows.end(), decoded.begin(), decoded.end());
  }
  return rows;
}

}  // namespace vemora
