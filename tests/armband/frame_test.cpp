// Decoding of the 208-byte transmission frame, to the last bit.
#include "core/armband/frame.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vemora {
namespace {

using Frame = std::array<std::uint8_t, frame_size>;

// Overwrites four bytes in place, lowest offset first. Nothing checks the range, so offset + 4
// must not exceed frame_size.
void put_bytes(Frame& frame, std::size_t offset, std::array<std::uint8_t, 4> bytes) {
  std::memcpy(frame.data() + offset, bytes.data(), bytes.size());
}

// A clock that counts its readings: row r gets 1000 + r if it is read once per row in
// row order.
int readings = 0;
// Returns the count before raising it, so the first reading after a reset is exactly 1000.0. The
// counter is shared by the whole file and has to be zeroed before use.
double counting_clock() { return 1000.0 + readings++; }

TEST(FsrVolts, ByteTimesThreePointThreeThenDividedBy255) {
  volatile double three_point_three = 3.3;  // kept from being folded at compile time
  int differs_from_factor_first = 0;
  for (int x = 0; x < 256; ++x) {
    const double expected = x * three_point_three / 255;
    EXPECT_EQ(fsr_volts(static_cast<std::uint8_t>(x)), expected) << "byte " << x;
    // Counts the bytes for which dividing first rounds differently, so the exact comparison above
    // is shown to tell the two orders apart.
    if (expected != x * (three_point_three / 255)) ++differs_from_factor_first;
  }
  // The order of the operations shows in the last bit for 119 byte values, 3 among them.
  EXPECT_EQ(differs_from_factor_first, 119);
  EXPECT_NE(fsr_volts(3), 3 * (three_point_three / 255));
  EXPECT_EQ(fsr_volts(3), 3 * three_point_three / 255);
  EXPECT_EQ(fsr_volts(255), 3.3);
  EXPECT_EQ(fsr_volts(0), 0.0);
}

TEST(ImuValue, LittleEndianFloatsWidenedExactly) {
  struct Case {
    std::array<std::uint8_t, 4> bytes;
    double expected;
  };
  // Bytes stand lowest first: 00 00 80 3F is 0x3F800000, the float 1.0. The last case is the
  // smallest subnormal, which would become 0 if the conversion flushed it.
  const std::vector<Case> cases = {
      {{0x00, 0x00, 0x80, 0x3F}, 1.0},
      {{0xCD, 0xCC, 0xCC, 0x3D}, static_cast<double>(0.1f)},
      {{0x00, 0x00, 0x20, 0xC0}, -2.5},
      {{0xC3, 0xF5, 0x1C, 0x41}, static_cast<double>(9.81f)},
      {{0x00, 0x00, 0x80, 0x7F}, std::numeric_limits<double>::infinity()},
      {{0x01, 0x00, 0x00, 0x00}, static_cast<double>(std::numeric_limits<float>::denorm_min())},
  };
  // Repeating the cases at each position checks the offsets too; the last value starts 44 bytes
  // after imu_offset.
  for (std::size_t i = 0; i < imu_count; ++i) {
    for (const Case& c : cases) {
      Frame frame{};
      put_bytes(frame, imu_offset + 4 * i, c.bytes);
      EXPECT_EQ(imu_value(frame, imu_offset + 4 * i), c.expected) << "IMU value " << i;
    }
  }
  // The single-precision 0.1 is not the double nearest to 0.1.
  Frame frame{};
  put_bytes(frame, imu_offset, {0xCD, 0xCC, 0xCC, 0x3D});
  EXPECT_NE(imu_value(frame, imu_offset), 0.1);
  EXPECT_EQ(imu_value(frame, imu_offset), 0.100000001490116119384765625);
}

TEST(ImuValue, NanPassesThrough) {
  Frame frame{};
  put_bytes(frame, imu_offset + 4 * 11, {0x00, 0x00, 0xC0, 0x7F});
  // Tested with isnan because a NaN is unequal even to itself. Row 19 and IMU value 11 are the
  // last of each, so the value has to reach the far corner of the result.
  EXPECT_TRUE(std::isnan(decode_frame(frame)[19][fsr_count + 11]));
}

TEST(DecodeFrame, AllZeroFrameGivesTwentyZeroRowsWithTheirOwnTime) {
  const Frame frame{};
  // The readings before and after bracket the decoding, and the loop moves the lower bound up to
  // each row's time. Equal times pass, since the clock may not advance between two rows.
  const double before = wall_clock_seconds();
  const FrameRows rows = decode_frame(frame);
  const double after = wall_clock_seconds();
  double previous_t = before;
  for (const SampleRow& row : rows) {
    for (std::size_t c = 0; c < t_column; ++c) EXPECT_EQ(row[c], 0.0) << header[c];
    EXPECT_GE(row[t_column], previous_t);
    EXPECT_LE(row[t_column], after);
    previous_t = row[t_column];
  }
  // Read one right after another: a tiny span, not spread-out sample times.
  EXPECT_LT(rows.back()[t_column] - rows.front()[t_column], 0.01);
}

TEST(DecodeFrame, SamplesAreSampleMajor) {
  Frame frame{};
  // Each FSR byte holds its own index, so a decoded value tells which byte it came from:
  // rows[2][3] must come from byte 19.
  for (std::size_t i = 0; i < imu_offset; ++i) frame[i] = static_cast<std::uint8_t>(i);
  const FrameRows rows = decode_frame(frame);
  for (std::size_t s = 0; s < samples_per_frame; ++s) {
    for (std::size_t k = 0; k < fsr_count; ++k) {
      EXPECT_EQ(rows[s][k], fsr_volts(static_cast<std::uint8_t>(8 * s + k))) << s << "," << k;
    }
  }
  // Byte 8 is FSR_1 of row 2, not FSR_2 of row 1.
  EXPECT_EQ(rows[1][0], fsr_volts(8));
  EXPECT_EQ(rows[0][1], fsr_volts(1));
}

TEST(DecodeFrame, EveryRowCarriesTheSameTwelveImuValuesInHeaderOrder) {
  Frame frame{};
  for (std::size_t i = 0; i < imu_count; ++i) {
    // Small whole numbers plus 0.5 are exact in float and double, so the comparison below needs no
    // tolerance. Shifting the bits out lowest byte first gives the frame's order whatever the
    // host's byte order.
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(i) + 0.5f);
    put_bytes(frame, imu_offset + 4 * i,
              {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
               static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
  }
  put_bytes(frame, imu_offset, {0x00, 0x00, 0x80, 0x3F});  // GRAVITY_X = 1.0
  const FrameRows rows = decode_frame(frame);
  for (const SampleRow& row : rows) {
    EXPECT_EQ(row[*column_index("GRAVITY_X")], 1.0);
    // Starts at 1 because value 0 was overwritten with 1.0 and no longer follows the i + 0.5
    // pattern.
    for (std::size_t i = 1; i < imu_count; ++i) {
      EXPECT_EQ(row[*column_index(header_imu[i])], i + 0.5) << header_imu[i];
    }
  }
}

TEST(DecodeFrame, TimeIsReadOncePerRowInRowOrder) {
  // Without this reset, readings left by an earlier run in the same process would shift both the
  // count and the times.
  readings = 0;
  const FrameRows rows = decode_frame(Frame{}, counting_clock);
  EXPECT_EQ(readings, 20);
  for (std::size_t r = 0; r < samples_per_frame; ++r) EXPECT_EQ(rows[r][t_column], 1000.0 + r);
}

}  // namespace
}  // namespace vemora
