/*
 * Checks that an EV3 address is accepted in one shape only: six two-digit hexadecimal octets with
 * colons between them. parse_ev3_address yields the octets or an empty optional,
 * is_valid_ev3_address must agree with it on the refused texts, and to_string writes the octets
 * back in upper case.
 */
#include "core/robot/ev3_address.h"

#include <gtest/gtest.h>

#include <string>

namespace vemora::ev3 {
namespace {

TEST(Ev3Address, TakesSixHexOctetsInEitherCase) {
  const auto upper = parse_ev3_address("00:16:53:4A:1B:2C");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->octets, (std::array<std::uint8_t, 6>{0x00, 0x16, 0x53, 0x4A, 0x1B, 0x2C}));
  EXPECT_EQ(upper->to_string(), "00:16:53:4A:1B:2C");
  EXPECT_EQ(parse_ev3_address("00:16:53:4a:1b:2c"), upper);
  EXPECT_EQ(parse_ev3_address("fF:00:aB:Cd:eF:09")->to_string(), "FF:00:AB:CD:EF:09");
}

// A valid text has 17 characters, 12 digits and 5 colons. Several cases keep that length, so a
// length check alone would let them through. The cases are std::string because one contains a zero
// byte, which would end a C string early.
TEST(Ev3Address, RefusesEverythingElse) {
  const std::string cases[] = {
      "",
      "00:16:53:4A:1B",        // five octets
      "00:16:53:4A:1B:2C:3D",  // seven
      "00-16-53-4A-1B-2C",     // other separator
      "0016534A1B2C",          // none
      "0:16:53:4A:1B:2C0",     // one-digit octet, same length
      "000:16:53:4A:1B:2",     // three-digit octet, same length
      "00:16:53:4A:1B:2G",     // not hexadecimal
      "00:16:53:4A:1B:-C",     // sign
      "+0:16:53:4A:1B:2C",
      " 00:16:53:4A:1B:2C",  // blanks around
      "00:16:53:4A:1B:2C ",
      "00:16:53:4A:1B:2C\n",
      "00:16:53:4A:1B:2",    // cut short
      "00:16:53:4A:1B:2C:",  // trailing colon
      "00::16:53:4A:1B:2C",
      std::string("00:16:53:4A:1B:2\0", 17),
      "00:16:53:4A:1B:2C; rm -rf ~",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(parse_ev3_address(text).has_value()) << "'" << text << "'";
    EXPECT_FALSE(is_valid_ev3_address(text)) << "'" << text << "'";
  }
  // Only the shape counts, so all zeros passes.
  EXPECT_TRUE(is_valid_ev3_address("00:00:00:00:00:00"));
}

}  // namespace
}  // namespace vemora::ev3
