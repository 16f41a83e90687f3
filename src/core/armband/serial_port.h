#pragma once
// A serial port with fixed line settings and total read/write time-outs. The POSIX
// implementation lives in serial_port_posix.cpp (the 250000 baud custom rate in its own
// translation unit), the Win32 one in serial_port_win32.cpp (a COM port by its name,
// "COM5").
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/cancellation.h"

namespace vemora {

// The one error category for serial-port failures. The message names the port and the
// operation that failed.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The port is held by another program (or by another port object of this one): opening
// it too would split the armband's frames between the two.
class PortInUse : public PortError {
 public:
  using PortError::PortError;
};

struct SerialSettings {
  int baud = 250000;
  int data_bits = 8;
  char parity = 'N';
  int stop_bits = 1;
  bool flow_control = false;
  std::chrono::milliseconds read_timeout{500};
  std::chrono::milliseconds write_timeout{500};
};

// Not synchronised: one thread at a time (the armband link holds its port lock around
// every use).
class SerialPort {
 public:
  // Closed, nameless, with the fixed settings.
  SerialPort();
  explicit SerialPort(SerialSettings settings);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // From a request of `cancellation` on, every wait of a read or a write ends at once, as
  // at its time-out (a read returns what it has, a write fails), so that an owner who is
  // going never waits out a time-out. Null: the waits run their full time.
  void set_cancellation(std::shared_ptr<const Cancellation> cancellation);

  // Sets the name of a closed port (PortError if open).
  void set_port(const std::string& name);
  const std::string& port() const;
  const SerialSettings& settings() const;

  // Opens at the name with the settings and holds the port exclusively until close (an
  // advisory lock on the device and, where the system allows, its exclusive mode; on
  // Windows a COM port is exclusive by nature).
  // PortInUse if another descriptor holds it; PortError if this object is already open,
  // or the port does not exist, is not a serial device or cannot be configured.
  void open();
  // Gives the port up again; harmless when closed.
  void close() noexcept;
  bool is_open() const;

  // Hands all bytes over within the write time-out, or throws.
  void write(const void* data, std::size_t size);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

  // Returns when `n` bytes arrived or the read time-out has passed since the call began
  // (a total, not a gap between bytes), with whatever arrived.
  std::string read(std::size_t n);

  // Bytes received and not yet read, without blocking.
  std::size_t in_waiting() const;

  // A read(n) with the waiting count just before it and just after it, as in_waiting()
  // would give them. A stream reader asks for this once per frame: a port that keeps its
  // own receive buffer answers the counts from what its reads took in, without asking the
  // system again.
  // It also tells when bytes came in from the device during the read (the first and the
  // last take-in that brought any; none when every byte came from what an earlier read had
  // taken in), so that the link can measure its silences from the last byte received.
  // The POSIX port stamps each take-in; the Win32 port only the read's end.
  struct CountedRead {
    std::string bytes;
    std::size_t waiting_before = 0;
    std::size_t waiting_after = 0;
    std::optional<std::chrono::steady_clock::time_point> first_arrival;
    std::optional<std::chrono::steady_clock::time_point> last_arrival;
  };
  CountedRead read_counted(std::size_t n);

  // Discards received bytes not yet read.
  void reset_input_buffer();

  // One line describing the port object: name, open state and settings.
  std::string describe() const;

  // The line speed the open device is really running at (PortError if closed or unreadable).
  int line_speed() const;

  // Opens `name` with default settings, exclusively as open() does, and closes it again;
  // throws PortInUse when another descriptor holds the port, PortError if the open or the
  // close fails.
  static void probe(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemora
