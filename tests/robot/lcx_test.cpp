/*
 * Pins the encoding of integer constants: LCX returns the bytes of one value, append_lcx adds them
 * to a buffer, and read_lcx decodes at a position and moves that position past the constant.
 * Writing picks the shortest form; reading accepts longer ones too.
 */
#include "core/robot/lcx.h"

#include <gtest/gtest.h>

#include <limits>

namespace vemora::ev3 {
namespace {

// One byte holds -32 to 31 in its low six bits. Beyond that, 0x81, 0x82 and 0x83 announce one, two
// or four bytes, low byte first. 32 cannot be short because 0x20 already means -32, and 32768
// needs four bytes because 00 80 in two reads as -32768.
TEST(Lcx, ShortestFormAtEachBoundary) {
  const struct {
    std::int32_t value;
    Bytes encoded;
  } cases[] = {
      {0, {0x00}},
      {-1, {0x3F}},
      {-25, {0x27}},
      {25, {0x19}},
      {-32, {0x20}},
      {31, {0x1F}},
      {-33, {0x81, 0xDF}},
      {32, {0x81, 0x20}},
      {100, {0x81, 0x64}},
      {-128, {0x81, 0x80}},
      {127, {0x81, 0x7F}},
      {128, {0x82, 0x80, 0x00}},
      {-129, {0x82, 0x7F, 0xFF}},
      {-32768, {0x82, 0x00, 0x80}},
      {32767, {0x82, 0xFF, 0x7F}},
      {32768, {0x83, 0x00, 0x80, 0x00, 0x00}},
      {-32769, {0x83, 0xFF, 0x7F, 0xFF, 0xFF}},
      {std::numeric_limits<std::int32_t>::max(), {0x83, 0xFF, 0xFF, 0xFF, 0x7F}},
      {std::numeric_limits<std::int32_t>::min(), {0x83, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(LCX(each.value), each.encoded) << each.value;
    std::size_t at = 0;
    EXPECT_EQ(read_lcx(each.encoded, at), each.value) << each.value;
    EXPECT_EQ(at, each.encoded.size()) << each.value;
  }
}

TEST(Lcx, AppendsAfterWhatIsThere) {
  Bytes out{0xA5};
  append_lcx(out, 0);
  append_lcx(out, 100);
  EXPECT_EQ(out, (Bytes{0xA5, 0x00, 0x81, 0x64}));
}

TEST(Lcx, ReadsLongerFormsThanNeeded) {
  const Bytes padded{0x83, 0x05, 0x00, 0x00, 0x00};
  std::size_t at = 0;
  EXPECT_EQ(read_lcx(padded, at), 5);
  // The position moves by the five bytes present, not by the one byte that 5 would need.
  EXPECT_EQ(at, 5u);
}

TEST(Lcx, RefusesWhatIsNotAWholeConstant) {
  const Bytes cases[] = {
      {},                  // nothing there
      {0x40},              // short local variable
      {0x60},              // short global variable
      {0x84, 'a', 0x00},   // string
      {0xC1, 0x00},        // long local variable
      {0x81},              // LC1 without its byte
      {0x82, 0x00},        // LC2 cut short
      {0x83, 0x00, 0x00},  // LC4 cut short
  };
  for (const Bytes& bytes : cases) {
    std::size_t at = 0;
    EXPECT_FALSE(read_lcx(bytes, at).has_value()) << ::testing::PrintToString(bytes);
    // A refused read leaves the position where it was, even if the prefix was valid and only its
    // bytes are missing.
    EXPECT_EQ(at, 0u);
  }
  // A start beyond the end must be refused before any byte is read.
  std::size_t past_end = 3;
  EXPECT_FALSE(read_lcx(Bytes{0x00}, past_end).has_value());
}

}  // namespace
}  // namespace vemora::ev3
