#include "core/armband/frame.h"

#include <bit>
#include <chrono>

namespace vemora {

double wall_clock_seconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double fsr_volts(std::uint8_t x) { return static_cast<double>(x) * 3.3 / 255; }

double imu_value(FrameBytes frame, std::size_t offset) {
  // Assembled byte by byte so the host's own byte order does not matter.
  const std::uint32_t bits = static_cast<std::uint32_t>(frame[offset]) |
                             static_cast<std::uint32_t>(frame[offset + 1]) << 8 |
                             static_cast<std::uint32_t>(frame[offset + 2]) << 16 |
                             static_cast<std::uint32_t>(frame[offset + 3]) << 24;
  return static_cast<double>(std::bit_cast<float>(bits));
}

FrameRows decode_frame(FrameBytes frame, WallClock clock) {
  FrameRows rows;
  std::array<double, imu_count> imu;
  for (std::size_t i = 0; i < imu_count; ++i) imu[i] = imu_value(frame, imu_offset + 4 * i);

  for (std::size_t s = 0; s < samples_per_frame; ++s) {
    SampleRow& row = rows[s];
    for (std::size_t k = 0; k < fsr_count; ++k) row[k] = fsr_volts(frame[fsr_count * s + k]);
    for (std::size_t i = 0; i < imu_count; ++i) row[fsr_count + i] = imu[i];
  }
  // The time stamps come last, one reading per row, so they mark when each row was done.
  for (SampleRow& row : rows) row[t_column] = clock();
  return rows;
}

}  // namespace vemora
