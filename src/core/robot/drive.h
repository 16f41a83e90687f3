#pragma once
// The robot's drive: a right wheel motor on output port A and a left wheel motor on
// output port D, steered by a speed and a turn. Pure arithmetic and command bytes; the
// link that sends them is RobotLink.
#include <cstdint>
#include <optional>

#include "core/robot/bytes.h"
#include "core/robot/operations.h"

namespace vemora::ev3 {

inline constexpr std::uint8_t right_wheel_port = PORT_A;
inline constexpr std::uint8_t left_wheel_port = PORT_D;
inline constexpr std::uint8_t both_wheel_ports = PORT_A + PORT_D;

struct DriveRow {
  int turn = 0;
  int speed = 0;

  bool operator==(const DriveRow&) const = default;
};

struct WheelSpeeds {
  int right = 0;  // port A
  int left = 0;   // port D

  bool operator==(const WheelSpeeds&) const = default;
};

// The drive table by predicted class number:
//   1 -> turn 0, speed 0 (stand still)       2 -> turn -200, speed 25 (turn on the spot)
//   3 -> turn 200, speed 25 (the other way)  4 -> turn 0, speed 100 (straight ahead)
// Any other class has no row.
std::optional<DriveRow> drive_for_class(int class_number);

// A positive turn slows the left wheel: right = speed, left = speed x (1 - turn/100);
// otherwise right = speed x (1 + turn/100), left = speed. The product is rounded to the
// nearest integer with a half going to the even neighbour. It is computed exactly in
// integers (speed x (100 -/+ turn) / 100), so speed 25, turn 30 gives 17.5 -> 18 where
// floating point would see 17.4999... Results beyond the 32-bit range (only for
// absurd inputs) are held at its limits, the widest value a command parameter carries.
WheelSpeeds wheel_speeds(int speed, int turn);

// One command's operations: output speed layer 0 port A right, output speed layer 0
// port D left, output start layer 0 ports A+D, in this order.
Bytes move_operations(WheelSpeeds wheels);

// The operations for a predicted class: its table row through `wheel_speeds`, and for a
// class outside the table both wheels at speed 0 (the same command as class 1), so an
// unknown gesture holds the robot still instead of leaving it on its last course.
Bytes react_operations(int class_number);

// Stops both motors, coasting: output stop layer 0 ports A+D, brake 0. Sent when a run
// ends so the robot is not left driving with nobody steering.
Bytes stop_operations();

}  // namespace vemora::ev3
