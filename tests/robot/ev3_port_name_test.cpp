/*
 * Checks which texts is_ev3_port_name accepts as a serial device on the system it is built for,
 * and that such a name cannot be mistaken for an address.
 */
#include "core/robot/ev3_port_name.h"

#include <gtest/gtest.h>

#include <string>

#include "core/robot/ev3_address.h"

namespace vemora::ev3 {
namespace {

// The table depends on the platform, so a COM name is refused outside Windows and a /dev name on
// it. The number must be present and have no leading zero, and COM numbers run from 1 to 256. The
// whole text has to match: a blank, a line break or a further path part after a good name spoils
// it.
TEST(Ev3PortName, OnlyPlainDeviceNamesOfThisSystemPass) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
#if defined(_WIN32)
    {"COM1", true},
    {"COM256", true},
    {"com7", true},
    {"COM0", false},
    {"COM257", false},
    {"COM07", false},
    {"COM", false},
    {"COM1 ", false},
    {"\\\\.\\COM3", false},
    {"C:\\x\\COM3", false},
    {"/dev/rfcomm0", false},
#else
    {"/dev/rfcomm0", true},
    {"/dev/rfcomm12", true},
    {"/dev/ttyUSB0", true},
    {"/dev/ttyS1", true},
    {"/dev/rfcomm", false},
    {"/dev/rfcomm01", false},
    {"/dev/rfcomm1/..", false},
    {"/dev/tty", false},
    {"/dev/tty/../sda", false},
    {"/dev/tty.x", false},
    {"/dev/ttyS1\n", false},
    {"/dev/sda", false},
    {"/tmp/ttyS1", false},
    {"dev/ttyS1", false},
    {"/dev/../dev/ttyS1", false},
    {"COM1", false},
#endif
    {"", false},
    {"00:16:53:4A:1B:2C", false},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(is_ev3_port_name(each.text), each.accepted) << "'" << each.text << "'";
  }
}

// Both functions may refuse a text, as happens to COM3 outside Windows; only a double yes fails.
TEST(Ev3PortName, NoTextIsBothAnAddressAndAPortName) {
  // The field's text is read as an address when it has that shape: the two never overlap.
  for (const char* text : {"00:16:53:4A:1B:2C", "COM3", "/dev/rfcomm0"}) {
    EXPECT_FALSE(is_valid_ev3_address(text) && is_ev3_port_name(text)) << text;
  }
}

}  // namespace
}  // namespace vemora::ev3
