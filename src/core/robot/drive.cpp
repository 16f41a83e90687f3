#include "core/robot/drive.h"

#include <cstdint>
#include <limits>

namespace vemora::ev3 {
namespace {

// numerator / 100, rounded to the nearest integer, a half to the even neighbour.
std::int64_t divide_by_100_half_even(std::int64_t numerator) {
  std::int64_t quotient = numerator / 100;
  const std::int64_t twice_remainder = 2 * (numerator % 100);  // same sign as numerator
  const std::int64_t away = numerator < 0 ? -1 : 1;
  const std::int64_t twice_magnitude = twice_remainder < 0 ? -twice_remainder : twice_remainder;
  if (twice_magnitude > 100 || (twice_magnitude == 100 && quotient % 2 != 0)) {
    quotient += away;
  }
  return quotient;
}

int saturate_to_int(std::int64_t value) {
  constexpr std::int64_t lowest = std::numeric_limits<int>::min();
  constexpr std::int64_t highest = std::numeric_limits<int>::max();
  return static_cast<int>(value < lowest ? lowest : value > highest ? highest : value);
}

// speed x percent / 100, rounded half to even. speed takes 32 bits and percent (100 minus
// or plus a turn) at most 33, so the product fits in 64.
int scaled(int speed, std::int64_t percent) {
  return saturate_to_int(divide_by_100_half_even(static_cast<std::int64_t>(speed) * percent));
}

}  // namespace

std::optional<DriveRow> drive_for_class(int class_number) {
  switch (class_number) {
    case 1:
      return DriveRow{0, 0};
    case 2:
      return DriveRow{-200, 25};
    case 3:
      return DriveRow{200, 25};
    case 4:
      return DriveRow{0, 100};
    default:
      return std::nullopt;
  }
}

WheelSpeeds wheel_speeds(int speed, int turn) {
  const std::int64_t wide_turn = turn;
  if (turn > 0) {
    return {speed, scaled(speed, 100 - wide_turn)};
  }
  return {scaled(speed, 100 + wide_turn), speed};
}

Bytes move_operations(WheelSpeeds wheels) {
  Bytes out = output_speed(layer_0, right_wheel_port, wheels.right);
  const Bytes left = output_speed(layer_0, left_wheel_port, wheels.left);
  const Bytes start = output_start(layer_0, both_wheel_ports);
  out.insert(out.end(), left.begin(), left.end());
  out.insert(out.end(), start.begin(), start.end());
  return out;
}

Bytes react_operations(int class_number) {
  const DriveRow row = drive_for_class(class_number).value_or(DriveRow{0, 0});
  return move_operations(wheel_speeds(row.speed, row.turn));
}

Bytes stop_operations() { return output_stop(layer_0, both_wheel_ports, Brake::coast); }

}  // namespace vemora::ev3
