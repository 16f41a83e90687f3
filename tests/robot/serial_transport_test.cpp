// The EV3 transport over a serial port, against a real pseudo-terminal whose far end the
// test reads as the brick would (Windows runs the same checks against a COM port pair:
// tests/armband/com_port_test.cpp).
#include "core/robot/serial_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "armband/pty_peer.h"
#include "core/robot/ev3_connector.h"
#include "core/robot/robot_error.h"
#include "core/robot/robot_link.h"

namespace vemora::ev3 {
namespace {

using ::testing::HasSubstr;

TEST(SerialTransport, ADirectCommandArrivesWholeAtTheFarEnd) {
  testing::PtyPeer brick;
  RobotLink link(serial_port_connector()(brick.path()));
  EXPECT_EQ(link.describe(), "serial port " + brick.path());
  link.react(4);
  // The first two bytes are enough to learn the length, but a read may bring more than was asked
  // for, or only those.
  const std::string message = brick.received(std::chrono::seconds(5), 2);
  ASSERT_GE(message.size(), 2u);
  // The length is little-endian and does not count its own two bytes: 0x12 0x00 means 18 more, 20
  // in all. The casts to unsigned char keep a byte of 0x80 or above from being sign-extended.
  const std::size_t size = static_cast<unsigned char>(message[0]) |
                           static_cast<std::size_t>(static_cast<unsigned char>(message[1])) << 8;
  // Asks only for what is still missing: with 2 of 20 bytes here, the second read wants 18.
  const std::string rest =
      message.size() >= size + 2
          ? message.substr(2)
          : message.substr(2) + brick.received(std::chrono::seconds(5), size + 2 - message.size());
  EXPECT_EQ(rest.size(), size);
}

TEST(SerialTransport, FailuresAreRobotErrorsNamingThePort) {
  try {
    SerialTransport nowhere("/dev/rfcomm999");
    ADD_FAILURE() << "a missing port opened";
  } catch (const RobotError& error) {
    EXPECT_THAT(error.what(), HasSubstr("no EV3 link to /dev/rfcomm999"));
  }

  testing::PtyPeer brick;
  SerialTransport transport(brick.path());
  // The port opened normally and loses its far end afterwards, so the error must come from send()
  // and not from the constructor.
  brick.vanish();
  const std::uint8_t byte = 0;
  EXPECT_THROW(transport.send({&byte, 1}), RobotError);
}

TEST(SerialTransport, APortHeldByTheTransportIsNotOpenedTwice) {
  testing::PtyPeer brick;
  // Stays open until the test ends, so the second open meets a port that is really held.
  SerialTransport first(brick.path());
  try {
    SerialTransport second(brick.path());
    ADD_FAILURE() << "the port opened twice";
  } catch (const RobotError& error) {
    EXPECT_THAT(error.what(), HasSubstr("in use"));
  }
}

}  // namespace
}  // namespace vemora::ev3
