#pragma once
// One link to an EV3 brick (what the main window keeps as `myEV3`): direct commands
// without reply, framed with a counter that rises by one per message and wraps at 16
// bits, sent over an Ev3Transport. Safe to share between threads: each message is
// framed and written whole under the link's own lock.
//
// Use:
//   const auto address = ev3::parse_ev3_address(text);  // refuse the text when empty
//   ev3::Ev3Connector connect = ev3::bluetooth_connector();  // or a FakeEv3Brick's
//   auto link = std::make_unique<ev3::RobotLink>(connect(*address));  // RobotError
//   link->react(predicted_class);  // once per prediction
//   link->stop();                  // when the run ends
//
// Every sending call throws RobotError when the bytes cannot be sent. The first failure
// marks the link broken (part of a message may be on the wire, so the brick would misread
// whatever followed): every later call throws RobotError at once without writing.
// Make a new link to carry on.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "core/robot/ev3_transport.h"

namespace vemora::ev3 {

class RobotLink {
 public:
  explicit RobotLink(std::unique_ptr<Ev3Transport> transport, std::uint16_t first_counter = 0);

  // Frames `operations` (opcodes with their parameters) as one direct command without
  // reply and sends it.
  void send_direct_command(std::span<const std::uint8_t> operations);

  // Drives by the predicted class number (see react_operations in drive.h): the drive
  // table for 1..4, both wheels held at speed 0 for any other class. One command.
  void react(int class_number);

  // Wheel speeds from speed and turn (see wheel_speeds in drive.h), then one command:
  // speed port A (right), speed port D (left), start ports A+D.
  void move(int speed, int turn);

  // Stops both motors, coasting. One command.
  void stop();

  bool broken() const;
  std::string describe() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<Ev3Transport> transport_;
  std::uint16_t next_counter_;
  bool broken_ = false;
};

}  // namespace vemora::ev3
