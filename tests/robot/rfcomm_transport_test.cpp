#include "core/robot/rfcomm_transport.h"

#include <gtest/gtest.h>

#include "core/robot/ev3_connector.h"
#include "core/robot/robot_error.h"

namespace vemora::ev3 {
namespace {

using namespace std::chrono_literals;

TEST(RfcommTransport, NoBrickFailsCleanlyWithinTheBound) {
  // No brick answers at this address here (and there may be no adapter at all): the
  // connect gives the robot error, naming the address, and does not hold the caller
  // beyond its time-out.
  const Ev3Address nobody = *parse_ev3_address("00:16:53:00:00:01");
  const auto began = std::chrono::steady_clock::now();
  try {
    RfcommTransport transport(nobody, 300ms);
    GTEST_SKIP() << "a brick answered at " << nobody.to_string();
  } catch (const RobotError& error) {
    EXPECT_NE(std::string(error.what()).find("00:16:53:00:00:01"), std::string::npos)
        << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, 300ms + 5s);
}

TEST(RfcommTransport, BluetoothConnectorGivesTheSameError) {
  const Ev3Connector connect = bluetooth_connector(300ms);
  try {
    connect(*parse_ev3_address("00:16:53:00:00:01"));
    GTEST_SKIP() << "a brick answered";
  } catch (const RobotError&) {
  }
}

TEST(RfcommTransport, AddressesAreCheckedBeforeAnyLink) {
  // A transport is made only from a parsed address, so malformed text never gets as far
  // as the Bluetooth layer.
  EXPECT_FALSE(parse_ev3_address("00:16:53:4A:1B").has_value());
  EXPECT_FALSE(parse_ev3_address("00:16:53:4A:1B:2C\n").has_value());
  static_assert(!std::is_constructible_v<RfcommTransport, std::string>);
  static_assert(!std::is_constructible_v<RfcommTransport, const char*>);
}

}  // namespace
}  // namespace vemora::ev3
