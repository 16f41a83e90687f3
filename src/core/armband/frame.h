#pragma once
// The armband's transmission frame: 208 bytes without header, marker or checksum.
// Bytes 0..159 are 20 samples of 8 unsigned FSR bytes, sample after sample (byte 8s + k is
// sensor k+1 of sample s+1); bytes 160..207 are twelve little-endian IEEE 754 floats in
// the order of `header_imu`. One frame becomes 20 sample rows sharing their IMU values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/armband/sample_row.h"

namespace vemora {

inline constexpr std::size_t frame_size = 208;
inline constexpr std::size_t samples_per_frame = 20;
inline constexpr std::size_t imu_offset = samples_per_frame * fsr_count;  // 160

using FrameBytes = std::span<const std::uint8_t, frame_size>;
using FrameRows = std::array<SampleRow, samples_per_frame>;

// Seconds since the Unix epoch, with fractions.
using WallClock = double (*)();
double wall_clock_seconds();

// One FSR byte in volts: x * 3.3, then / 255, in that order. Forming 3.3 / 255 first
// differs in the last bit for 119 of the 256 values, and the values reach stored files.
double fsr_volts(std::uint8_t x);

// The float at `offset`, little-endian, widened exactly to double (NaN and infinities
// pass through).
double imu_value(FrameBytes frame, std::size_t offset);

// The 20 rows of `frame` in frame order. Each row's `t` is read from `clock` once per
// row, in row order, after all values have been decoded.
FrameRows decode_frame(FrameBytes frame, WallClock clock = wall_clock_seconds);

}  // namespace vemora
