/*
 * Adapts a serial port to the transport interface: the constructor configures and opens it, send()
 * writes to it, and a PortError from either is rethrown as RobotError with the port's name.
 */
#include "core/robot/serial_transport.h"

#include <fmt/format.h>

#include "core/robot/robot_error.h"

namespace vemora::ev3 {
namespace {

SerialSettings ev3_settings(std::chrono::milliseconds write_timeout) {
  SerialSettings settings;
  settings.baud = ev3_serial_baud;
  settings.write_timeout = write_timeout;
  return settings;
}

}  // namespace

SerialTransport::SerialTransport(const std::string& port, std::chrono::milliseconds write_timeout,
                                 std::shared_ptr<const Cancellation> cancellation)
    : port_(ev3_settings(write_timeout)) {
  // Handed over before the port is opened, so it is in place for every write.
  port_.set_cancellation(std::move(cancellation));
  try {
    port_.set_port(port);
    // Only PortError is translated; other exceptions pass through as they are.
    port_.open();
  } catch (const PortError& error) {
    throw RobotError(fmt::format("no EV3 link to {}: {}", port, error.what()));
  }
}

void SerialTransport::send(std::span<const std::uint8_t> bytes) {
  try {
    port_.write(bytes.data(), bytes.size());
  } catch (const PortError& error) {
    throw RobotError(
        fmt::format("sending to the EV3 brick over {} failed: {}", describe(), error.what()));
  }
}

std::string SerialTransport::describe() const { return "serial port " + port_.port(); }

}  // namespace vemora::ev3
