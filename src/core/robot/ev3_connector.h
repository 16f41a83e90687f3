#pragma once
// How a caller makes the transport for a new robot link from the brick's address. The
// program uses Bluetooth; tests put a fake brick's connector in its place
// (FakeEv3Brick::connector(), src/sim), so the same code path links to either.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/cancellation.h"
#include "core/robot/ev3_address.h"
#include "core/robot/ev3_transport.h"
#include "core/robot/rfcomm_transport.h"

namespace vemora::ev3 {

// Gives a connected transport or throws RobotError.
using Ev3Connector = std::function<std::unique_ptr<Ev3Transport>(const Ev3Address&)>;
// The same for a brick reached through a serial port, by the port's name (one that
// is_ev3_port_name accepts).
using Ev3PortConnector = std::function<std::unique_ptr<Ev3Transport>(const std::string& port)>;

// RFCOMM channel 1 to the address, with a bounded connect that a request of
// `cancellation` (if given) ends at once.
Ev3Connector bluetooth_connector(
    std::chrono::milliseconds connect_timeout = default_connect_timeout,
    std::chrono::milliseconds write_timeout = default_write_timeout,
    std::shared_ptr<const Cancellation> cancellation = nullptr);

// The serial port of that name, its waiting writes ended at once by a request of
// `cancellation` (if given).
Ev3PortConnector serial_port_connector(
    std::chrono::milliseconds write_timeout = default_write_timeout,
    std::shared_ptr<const Cancellation> cancellation = nullptr);

}  // namespace vemora::ev3
