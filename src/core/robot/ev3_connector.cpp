/*
 * Wraps the two real transports in functions that take just an address or a port name, with
 * time-outs and cancellation fixed beforehand.
 */
#include "core/robot/ev3_connector.h"

#include "core/robot/serial_transport.h"

namespace vemora::ev3 {

Ev3Connector bluetooth_connector(std::chrono::milliseconds connect_timeout,
                                 std::chrono::milliseconds write_timeout,
                                 std::shared_ptr<const Cancellation> cancellation) {
  // No transport is made until the returned function is called, and each call makes a new one. The
  // captured shared_ptr keeps the Cancellation alive while the connector exists.
  return [connect_timeout, write_timeout, cancellation](const Ev3Address& address) {
    return std::unique_ptr<Ev3Transport>(std::make_unique<RfcommTransport>(
        address, connect_timeout, write_timeout, cancellation.get()));
  };
}

Ev3PortConnector serial_port_connector(std::chrono::milliseconds write_timeout,
                                       std::shared_ptr<const Cancellation> cancellation) {
  return [write_timeout, cancellation](const std::string& port) {
    return std::unique_ptr<Ev3Transport>(
        std::make_unique<SerialTransport>(port, write_timeout, cancellation));
  };
}

}  // namespace vemora::ev3
