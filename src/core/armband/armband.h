#pragma once
// The armband link: finds the armband on a serial port by handshake, sends its one-byte
// commands, and reads transmission frames. Every device operation holds the port lock
// for its whole run, pauses included; the lock serves its waiters in turn, so a command
// from another thread waits for at most the operation under way. Console lines are
// written after the lock is released, except the connect scan's, which report its
// progress as it goes.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/armband/link_figures.h"
#include "core/armband/sample_row.h"
#include "core/armband/serial_port.h"
#include "core/armband/stream_aligner.h"
#include "core/cancellation.h"
#include "core/fair_mutex.h"

namespace vemora {

// The one byte the armband sends in answer to the handshake "0"; shared with the simulator.
inline constexpr char armband_acknowledgement = 'A';

// Environment variable that, when set (even empty), replaces the platform's own candidate
// ports with its paths (separated by ':'): tests set it so that a scan never reaches a
// device they did not make.
inline constexpr const char* ports_variable = "VEMORA_PORTS";

// Environment variable with extra candidate port paths (separated by ':'), tried after
// the platform's own candidates.
inline constexpr const char* extra_ports_variable = "VEMORA_EXTRA_PORTS";

// The port names that could be opened, in candidate order; prints one line for each
// candidate skipped because another program holds it, then the list and an empty line.
// Throws std::runtime_error("Unsupported platform") elsewhere.
std::vector<std::string> get_serial_ports();

class Armband {
 public:
  Armband();
  virtual ~Armband();

  void armband_connect();
  void armband_calibrate();
  void armband_reset_gain();
  void armband_start_transmission();
  void armband_end_transmission();
  void armband_close_exit();
  // The rows of the whole frames judged in step by this read, 20 per frame in stream
  // order: usually one frame (the one before the frame just completed: each frame waits
  // for the next to confirm the stream is in step), none when the read completed no
  // frame, more when it completed several. The bytes of a frame that a read time-out cut
  // short are kept for the next read: a link that only stalls loses nothing. A stream
  // that lost bytes is re-aligned, with a console line.
  SampleRows armband_get_sample();

  // The stream ended (a recording's time is up and the frames waiting were read): the
  // frames still held are judged by the frames before them and their rows handed out;
  // the bytes of an unfinished frame go. Prints a line per re-alignment, as a read does.
  SampleRows armband_release_held_frames();

  // The open state of `s`, read under the port lock.
  bool port_is_open();

  // Whole frames read but still waiting for the frame behind them to tell whether the
  // stream is in step (under the port lock); armband_release_held_frames hands them out.
  std::size_t frames_held();
  // Whole frames received and not yet read, counting the bytes of an unfinished frame
  // already read (under the port lock; PortError when the port is closed or gone). A
  // recording whose time is up reads these before it ends the transmission, whose drain
  // would drop them.
  std::size_t frames_waiting();

  // The link's figures since the last start of transmission (under the port lock): the
  // stream that runs or ran last. Silences are measured on the steady clock from the last
  // byte received; a silence or a stretch of failed reads still under way counts as if
  // the stream ended in it (link_figures.h).
  LinkFigures link_figures();

  int baud = 250000;
  SerialPort s;
  bool CONNECTED = false;

  // The longest armband_end_transmission drains an armband that keeps sending after "3";
  // what arrives later is flushed by the next start of transmission. The same bound
  // holds for ending a transmission found running before a handshake.
  std::chrono::milliseconds end_transmission_drain_limit{2000};

  // Requested when the link's owner goes (the window closing): the connect scan stops at
  // once, between candidates or inside its pauses, with the port closed; a drain stops,
  // and a read or write under way ends as at its time-out. Shared, so that other long
  // waits of the owner (the robot's connect) can follow it.
  const std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();

 protected:
  FairMutex port_mutex_;

 private:
  bool handshake(const std::string& name);
  void end_transmission_left_running();
  std::string read_acknowledgement();

  using Clock = std::chrono::steady_clock;
  void count_frames(const StreamAligner::Output& judged);
  void note_arrivals(const SerialPort::CountedRead& counted);
  LinkFigures figures_at(Clock::time_point now) const;
  double read_timeout_seconds() const;
  void end_stream_figures();

  StreamAligner aligner_;  // guarded by port_mutex_: it follows the port's stream
  LinkFigures figures_;    // guarded by port_mutex_: the current stream's
  // Guarded by port_mutex_: the stream's timing. A silence starts at the last byte
  // received (the start of transmission before the first); a failed read turns it into
  // an outage.
  Clock::time_point last_arrival_{};
  bool read_failing_ = false;
  bool stream_running_ = false;
};

}  // namespace vemora
