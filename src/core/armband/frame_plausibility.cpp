/*
 * Rebuilds IMU floats from raw frame bytes and tests each against a magnitude band; the count runs
 * every index through both steps, keeping no state.
 */
#include "core/armband/frame_plausibility.h"

#include <bit>
#include <cmath>

#include "core/armband/frame.h"

namespace vemora {

namespace {

constexpr float smallest_plausible = 0x1p-30f;  // about 1e-9
constexpr float largest_plausible = 0x1p16f;    // 65536

}  // namespace

float imu_float_at(std::span<const std::uint8_t> frame, std::size_t index) {
  const std::size_t at = imu_offset + 4 * index;
  // Widening each byte before its shift keeps a top byte of 128 or more out of an int's sign bit.
  const std::uint32_t bits = static_cast<std::uint32_t>(frame[at]) |
                             static_cast<std::uint32_t>(frame[at + 1]) << 8 |
                             static_cast<std::uint32_t>(frame[at + 2]) << 16 |
                             static_cast<std::uint32_t>(frame[at + 3]) << 24;
  return std::bit_cast<float>(bits);
}

bool imu_float_plausible(float value) {
  // Zero lies below the smallest magnitude, so it must pass here; -0.0f compares equal too.
  if (value == 0.0f) return true;
  const float magnitude = std::fabs(value);  // NaN fails both comparisons below
  return magnitude >= smallest_plausible && magnitude <= largest_plausible;
}

std::size_t implausible_imu_floats(std::span<const std::uint8_t> frame) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < imu_count; ++i)
    if (!imu_float_plausible(imu_float_at(frame, i))) ++count;
  return count;
}

}  // namespace vemora
