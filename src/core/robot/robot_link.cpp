/*
 * Turns class numbers, speed and turn, or a stop into operations and passes them through
 * send_direct_command, the single place that frames, counts and sends. The mutex covers the
 * counter, the broken mark and the write together, so messages leave in counter order.
 */
#include "core/robot/robot_link.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/robot/direct_command.h"
#include "core/robot/drive.h"
#include "core/robot/robot_error.h"

namespace vemora::ev3 {

RobotLink::RobotLink(std::unique_ptr<Ev3Transport> transport, std::uint16_t first_counter)
    : transport_(std::move(transport)), next_counter_(first_counter) {
  if (!transport_) {
    throw std::invalid_argument("RobotLink needs a transport");
  }
}

void RobotLink::send_direct_command(std::span<const std::uint8_t> operations) {
  std::lock_guard lock(mutex_);
  if (broken_) {
    throw RobotError(fmt::format("the EV3 link over {} failed earlier", transport_->describe()));
  }
  const Bytes message = frame_direct_command(next_counter_, operations);
  // Raised before the send, so a failed message has used up its number.
  ++next_counter_;  // wraps at 16 bits
  try {
    transport_->send(message);
  } catch (...) {
    // Set for any exception type, then the original is rethrown to the caller.
    broken_ = true;
    throw;
  }
}

void RobotLink::react(int class_number) { send_direct_command(react_operations(class_number)); }

void RobotLink::move(int speed, int turn) {
  send_direct_command(move_operations(wheel_speeds(speed, turn)));
}

void RobotLink::stop() { send_direct_command(stop_operations()); }

bool RobotLink::broken() const {
  std::lock_guard lock(mutex_);
  return broken_;
}

std::string RobotLink::describe() const { return transport_->describe(); }

}  // namespace vemora::ev3
