/*
 * Pins the bytes of direct commands and of the motor operations they carry. The output_ functions
 * build operation bytes, frame_direct_command puts the seven-byte header in front, and
 * parse_direct_command and parse_operations take the two layers apart again. Both parsers return
 * an empty optional for input they cannot accept in full, whereas framing throws when the
 * operations are too long.
 */
#include "core/robot/direct_command.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/robot/operations.h"

namespace vemora::ev3 {
namespace {

// The size counts what follows its own two bytes: five more header bytes and three of operations
// give 8. Size and counter go low byte first, so 0x1234 becomes 34 12.
TEST(DirectCommand, FramesSizeCounterTypeAndReservation) {
  const Bytes operations{0xA6, 0x00, 0x09};
  EXPECT_EQ(frame_direct_command(0x1234, operations),
            (Bytes{0x08, 0x00, 0x34, 0x12, 0x80, 0x00, 0x00, 0xA6, 0x00, 0x09}));
  EXPECT_EQ(frame_direct_command(0xFFFF, operations, CommandType::with_reply)[4], 0x00);
  EXPECT_EQ(frame_direct_command(7, {}), (Bytes{0x05, 0x00, 0x07, 0x00, 0x80, 0x00, 0x00}));
}

// The size field holds at most 0xFFFF and five header bytes count towards it, so 65530 bytes of
// operations just fit; one more would need 0x10000.
TEST(DirectCommand, SizeIsLittleEndianUpToSixteenBits) {
  const Bytes longest(max_operations_size, 0x00);
  const Bytes message = frame_direct_command(0, longest);
  EXPECT_EQ(message.size(), 0xFFFFu + 2);
  EXPECT_EQ(message[0], 0xFF);
  EXPECT_EQ(message[1], 0xFF);
  const Bytes too_long(max_operations_size + 1, 0x00);
  EXPECT_THROW(frame_direct_command(0, too_long), std::length_error);
}

TEST(DirectCommand, ParsesWhatItFrames) {
  const Bytes operations = output_stop(layer_0, PORT_A + PORT_D, Brake::coast);
  const auto parsed = parse_direct_command(frame_direct_command(0xBEEF, operations));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->counter, 0xBEEF);
  EXPECT_EQ(parsed->type, 0x80);
  EXPECT_EQ(parsed->global_bytes, 0);
  EXPECT_EQ(parsed->local_bytes, 0);
  EXPECT_EQ(parsed->operations, operations);
}

// The last byte is 0x17: its low two bits add 0x300 to 0xFF, and shifting it right by 2 gives 5.
TEST(DirectCommand, ReadsTheVariableReservation) {
  // 0x3FF global bytes (low 8 bits, then the top 2) and 5 local bytes (shifted by 2).
  const Bytes message{0x05, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x03 | (5 << 2)};
  const auto parsed = parse_direct_command(message);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->global_bytes, 0x3FF);
  EXPECT_EQ(parsed->local_bytes, 5);
}

TEST(DirectCommand, RefusesBrokenMessages) {
  const Bytes cases[] = {
      {},
      {0x05},
      {0x04, 0x00, 0x00, 0x00, 0x80, 0x00},              // shorter than a header
      {0x06, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},        // size says one byte more
      {0x05, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xA6},  // one byte beyond the size
      {0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},        // system command, not direct
      {0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00},        // a reply
  };
  for (const Bytes& message : cases) {
    EXPECT_FALSE(parse_direct_command(message).has_value()) << ::testing::PrintToString(message);
  }
}

// Ports are single bits, so A (1) and D (8) add up to 9. Speed 100 needs a prefix byte, while -25
// fits in one byte as 64 - 25 = 39, or 0x27.
TEST(Operations, EncodeOpcodeAndConstants) {
  EXPECT_EQ(output_speed(0, PORT_A, 100), (Bytes{0xA5, 0x00, 0x01, 0x81, 0x64}));
  EXPECT_EQ(output_speed(0, PORT_D, -25), (Bytes{0xA5, 0x00, 0x08, 0x27}));
  EXPECT_EQ(output_start(0, PORT_A + PORT_D), (Bytes{0xA6, 0x00, 0x09}));
  EXPECT_EQ(output_stop(0, PORT_A + PORT_D, Brake::brake), (Bytes{0xA3, 0x00, 0x09, 0x01}));
}

// Speed -200 takes three bytes, so the parser finds the next opcode only if it moves on by the
// length of each constant it has read.
TEST(Operations, ParseSplitsEachOperation) {
  Bytes operations = output_speed(0, PORT_A, -200);
  const Bytes start = output_start(0, PORT_A + PORT_D);
  operations.insert(operations.end(), start.begin(), start.end());
  const auto parsed = parse_operations(operations);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (std::vector<Operation>{{opOutput_Speed, {0, PORT_A, -200}},
                                             {opOutput_Start, {0, PORT_A + PORT_D}}}));
  // No operations is a valid input: the optional holds an empty list.
  EXPECT_EQ(parse_operations({})->size(), 0u);
}

// Refusal covers the whole input: in the last case a complete start operation comes first, yet
// nothing of it is returned.
TEST(Operations, ParseRefusesUnknownOrCutShort) {
  const Bytes cases[] = {
      {0x01},                    // not one of ours
      {0xA5, 0x00, 0x01},        // speed missing
      {0xA6, 0x00, 0x81},        // constant cut short
      {0xA6, 0x00, 0x40},        // a variable, not a constant
      {0xA6, 0x00, 0x09, 0xFF},  // trailing junk
  };
  for (const Bytes& operations : cases) {
    EXPECT_FALSE(parse_operations(operations).has_value()) << ::testing::PrintToString(operations);
  }
}

}  // namespace
}  // namespace vemora::ev3
