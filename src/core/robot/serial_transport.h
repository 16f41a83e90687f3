#pragma once
// The link to a brick through a serial port: a brick paired over Bluetooth also appears
// as one (a COM port on Windows, /dev/rfcommN once bound on Linux), and the port carries
// the same direct commands as the RFCOMM socket. The port is opened at once (no connect
// to wait for) and held exclusively while the transport lives.
#include <memory>
#include <string>

#include "core/armband/serial_port.h"
#include "core/cancellation.h"
#include "core/robot/ev3_transport.h"

namespace vemora::ev3 {

// A standard rate that every serial driver accepts; a Bluetooth serial port ignores it.
inline constexpr int ev3_serial_baud = 115200;

class SerialTransport final : public Ev3Transport {
 public:
  // Opens `port` (a name that is_ev3_port_name accepts, or a test's own port), or throws
  // RobotError naming the port and the reason. A request of `cancellation` (if given)
  // ends a write that waits at once.
  explicit SerialTransport(const std::string& port,
                           std::chrono::milliseconds write_timeout = default_write_timeout,
                           std::shared_ptr<const Cancellation> cancellation = nullptr);

  void send(std::span<const std::uint8_t> bytes) override;
  std::string describe() const override;

 private:
  SerialPort port_;
};

}  // namespace vemora::ev3
