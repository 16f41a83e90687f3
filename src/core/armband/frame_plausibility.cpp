#include "core/armband/frame_plausibility.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "core/armband/frame.h"

namespace vemora {

namespace {

constexpr float smallest_plausible = 0x1p-30f;  // about 1e-9
constexpr float largest_plausible = 0x1p16f;    // 65536

float float_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::uint32_t bits = static_cast<std::uint32_t>(bytes[offset]) |
                             static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                             static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                             static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
  return std::bit_cast<float>(bits);
}

}  // namespace

bool imu_float_plausible(float value) {
  if (value == 0.0f) return true;
  const float magnitude = std::fabs(value);  // NaN fails both comparisons below
  return magnitude >= smallest_plausible && magnitude <= largest_plausible;
}

std::size_t implausible_imu_floats(std::span<const std::uint8_t> frame) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < imu_count; ++i)
    if (!imu_float_plausible(float_at(frame, imu_offset + 4 * i))) ++count;
  return count;
}

std::size_t fsr_roughness(std::span<const std::uint8_t> frame) {
  std::size_t sum = 0;
  for (std::size_t i = fsr_count; i < imu_offset; ++i)
    sum += static_cast<std::size_t>(std::abs(int{frame[i]} - int{frame[i - fsr_count]}));
  return sum;
}

}  // namespace vemora
