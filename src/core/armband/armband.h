#pragma once
// The armband link: finds the armband on a serial port by handshake, sends its one-byte
// commands, and reads transmission frames. Every device operation holds the port lock
// for its whole run, pauses included.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/armband/serial_port.h"
#include "core/armband/stream_aligner.h"

namespace vemora {

// The one byte the armband sends in answer to the handshake "0"; shared with the simulator.
inline constexpr char armband_acknowledgement = 'A';

// Environment variable with extra candidate port paths (separated by ':'), tried after
// the platform's own candidates.
inline constexpr const char* extra_ports_variable = "VEMORA_EXTRA_PORTS";

// The port names that could be opened, in candidate order; prints the list and an
// empty line. Throws std::runtime_error("Unsupported platform") elsewhere.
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
  // order: usually one frame, none while a suspect frame is held, more when held frames
  // are handed out. A stream that lost bytes is re-aligned, with a console line.
  SampleRows armband_get_sample();

  // The open state of `s`, read under the port lock.
  bool port_is_open();

  int baud = 250000;
  SerialPort s;
  bool CONNECTED = false;

  // The longest armband_end_transmission drains an armband that keeps sending after "3";
  // what arrives later is flushed by the next start of transmission.
  std::chrono::milliseconds end_transmission_drain_limit{2000};

 protected:
  std::mutex port_mutex_;
  StreamAligner aligner_;  // guarded by port_mutex_: it follows the port's stream
};

}  // namespace vemora
