/*
 * Follows a class number on its way to the motors: drive_for_class looks up a turn and a speed,
 * wheel_speeds turns them into a speed for each wheel, and the operation builders encode those as
 * bytes. The tests check each stage alone and then the framed message. A class outside the table
 * is an empty optional at the lookup but a standstill in react_operations.
 */
#include "core/robot/drive.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/robot/direct_command.h"

namespace vemora::ev3 {
namespace {

// A row lists the turn first and the speed second, the reverse of the arguments of wheel_speeds:
// class 4 is turn 0 at speed 100.
TEST(DriveTable, RowsByClassNumber) {
  EXPECT_EQ(drive_for_class(1), (DriveRow{0, 0}));
  EXPECT_EQ(drive_for_class(2), (DriveRow{-200, 25}));
  EXPECT_EQ(drive_for_class(3), (DriveRow{200, 25}));
  EXPECT_EQ(drive_for_class(4), (DriveRow{0, 100}));
  for (const int outside : {0, 5, -1, 100}) {
    EXPECT_FALSE(drive_for_class(outside).has_value()) << outside;
  }
}

// The right wheel comes first in WheelSpeeds. A negative turn slows the right wheel, a positive
// one the left, by the factor (100 - |turn|) / 100. For class 2, turn -200 at speed 25 gives right
// 25 * -1 = -25 and left 25.
TEST(WheelSpeeds, TableRowsGiveTheirWheelSpeeds) {
  const WheelSpeeds expected[] = {{0, 0}, {-25, 25}, {25, -25}, {100, 100}};
  for (int class_number = 1; class_number <= 4; ++class_number) {
    const DriveRow row = *drive_for_class(class_number);
    EXPECT_EQ(wheel_speeds(row.speed, row.turn), expected[class_number - 1]) << class_number;
  }
}

// A half goes to the even neighbour, so 12.5 becomes 12 and 17.5 becomes 18. Working on whole
// numbers keeps halves exact: 25 * (100 - 30) is 1750, and 1750 / 100 is a true 17.5.
TEST(WheelSpeeds, ProductRoundsHalfToEven) {
  const struct {
    int speed;
    int turn;
    WheelSpeeds wheels;
  } cases[] = {
      {25, 50, {25, 12}},     // left 12.5
      {25, 150, {25, -12}},   // left -12.5
      {25, -50, {12, 25}},    // right 12.5
      {25, -150, {-12, 25}},  // right -12.5
      {35, 50, {35, 18}},     // left 17.5 goes up to the even 18
      {35, -150, {-18, 35}},  // right -17.5
      {25, 30, {25, 18}},     // exactly 17.5; floating point would see 17.4999... and give 17
      {10, 33, {10, 7}},      // 6.7
      {10, -67, {3, 10}},     // 3.3
      {-25, 50, {-25, -12}},  // left -12.5 with a negative speed
      {50, 100, {50, 0}},     // the slowed wheel stops at 100
      {50, -100, {0, 50}},   {100, 250, {100, -150}},  // beyond 200 the product goes on growing
      {0, 200, {0, 0}},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(wheel_speeds(each.speed, each.turn), each.wheels)
        << "speed " << each.speed << " turn " << each.turn;
  }
}

// The magnitude of the least int does not fit in an int, and the products go far beyond its range,
// so the arithmetic needs a wider type and a clamp at the end. Two negative factors give a
// positive product, hence most for the right wheel in the last case.
TEST(WheelSpeeds, AbsurdInputsHoldAtTheIntegerLimits) {
  constexpr int most = std::numeric_limits<int>::max();
  constexpr int least = std::numeric_limits<int>::min();
  EXPECT_EQ(wheel_speeds(most, least), (WheelSpeeds{least, most}));
  EXPECT_EQ(wheel_speeds(most, most), (WheelSpeeds{most, least}));
  EXPECT_EQ(wheel_speeds(least, least), (WheelSpeeds{most, least}));
}

// The right wheel is on port A and the left on port D. Both speeds are set first, then one start
// names both ports. In the last case the left wheel gets -12, encoded as 64 - 12 = 52, or 0x34.
TEST(DriveCommands, WorkedOperationBytes) {
  EXPECT_EQ(react_operations(4),
            (Bytes{0xA5, 0x00, 0x01, 0x81, 0x64, 0xA5, 0x00, 0x08, 0x81, 0x64, 0xA6, 0x00, 0x09}));
  EXPECT_EQ(react_operations(2),
            (Bytes{0xA5, 0x00, 0x01, 0x27, 0xA5, 0x00, 0x08, 0x19, 0xA6, 0x00, 0x09}));
  EXPECT_EQ(move_operations(wheel_speeds(25, 150)),
            (Bytes{0xA5, 0x00, 0x01, 0x19, 0xA5, 0x00, 0x08, 0x34, 0xA6, 0x00, 0x09}));
}

// The sizes follow from the operations: 4 + 4 + 3 bytes plus 5 of header make 0x10, and class 4
// needs two more because 100 takes two bytes per wheel. Stop is a single operation whose final 0
// means coast.
TEST(DriveCommands, WholeMessagesForEachClassAndStop) {
  const struct {
    const char* name;
    Bytes operations;
    Bytes message;
  } cases[] = {
      {"class 1",
       react_operations(1),
       {0x10, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01, 0x00, 0xA5, 0x00, 0x08, 0x00,
        0xA6, 0x00, 0x09}},
      {"class 2",
       react_operations(2),
       {0x10, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01, 0x27, 0xA5, 0x00, 0x08, 0x19,
        0xA6, 0x00, 0x09}},
      {"class 3",
       react_operations(3),
       {0x10, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01, 0x19, 0xA5, 0x00, 0x08, 0x27,
        0xA6, 0x00, 0x09}},
      {"class 4", react_operations(4), {0x12, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00,
                                        0xA5, 0x00, 0x01, 0x81, 0x64, 0xA5, 0x00,
                                        0x08, 0x81, 0x64, 0xA6, 0x00, 0x09}},
      {"stop",
       stop_operations(),
       {0x09, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xA3, 0x00, 0x09, 0x00}},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(frame_direct_command(0, each.operations), each.message) << each.name;
  }
}

// The fallback is class 1, which sets speed 0 and starts both motors; it is not the stop
// operation.
TEST(DriveCommands, ClassOutsideTheTableHoldsBothWheelsStill) {
  for (const int outside : {0, 5, 12, -3}) {
    EXPECT_EQ(react_operations(outside), react_operations(1)) << outside;
  }
}

}  // namespace
}  // namespace vemora::ev3
