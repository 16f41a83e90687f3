#pragma once
// The Bluetooth link to a brick: an RFCOMM socket to the brick's address on channel 1,
// where the brick offers its serial-port profile (BlueZ on Linux in
// rfcomm_transport.cpp, Winsock's AF_BTH on Windows in rfcomm_transport_win32.cpp). The
// connect is bounded, so a brick that is off or out of reach (or a machine with no
// adapter) gives RobotError within the time-out instead of holding the caller.
#include <chrono>
#include <memory>
#include <string>

#include "core/cancellation.h"
#include "core/robot/ev3_address.h"
#include "core/robot/ev3_transport.h"

namespace vemora::ev3 {

inline constexpr int ev3_rfcomm_channel = 1;
inline constexpr std::chrono::milliseconds default_connect_timeout{5000};

class RfcommTransport final : public Ev3Transport {
 public:
  // Connects, or throws RobotError naming the address and the reason. A request of
  // `cancellation` (if given) ends the connect early with RobotError.
  explicit RfcommTransport(const Ev3Address& address,
                           std::chrono::milliseconds connect_timeout = default_connect_timeout,
                           std::chrono::milliseconds write_timeout = default_write_timeout,
                           const Cancellation* cancellation = nullptr);

  void send(std::span<const std::uint8_t> bytes) override;
  std::string describe() const override;

 private:
  // The connected socket, written with the write time-out.
  std::unique_ptr<Ev3Transport> socket_;
};

}  // namespace vemora::ev3
