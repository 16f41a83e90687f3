#pragma once
// Synthetic armband frames: 20 samples of the eight force sensors, sample after sample,
// then twelve little-endian floats from the IMU (gravity, angular velocity, linear
// acceleration, Euler angles). Each gesture has its own FSR pattern over the sensors and
// its own forearm pose; on top come noise of a few counts and a slow drift, so a
// classifier can learn the gestures without the data being trivially constant.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

#include "core/armband/columns.h"
#include "core/armband/frame.h"

namespace vemora::sim {

// The frame layout is the one the program decodes (core/armband/frame.h): the simulator
// and the decoder cannot drift apart.
inline constexpr std::size_t sensors_per_sample = fsr_count;
inline constexpr std::size_t imu_float_count = imu_count;
static_assert(imu_offset + 4 * imu_float_count == frame_size);

using FrameBytes = std::array<std::uint8_t, frame_size>;
using FsrPattern = std::array<int, sensors_per_sample>;

// The nominal level (0..255) of each sensor while `gesture` is held. Levels are 50
// counts apart, and any two gestures below max_gesture_count differ on at least three
// of the first five sensors.
FsrPattern fsr_pattern(int gesture);

// The IMU float at `index` (0..11) of a frame, little-endian at 160 + 4 * index.
void put_imu_float(FrameBytes& frame, std::size_t index, float value);
float imu_float(const FrameBytes& frame, std::size_t index);

class FrameSynthesizer {
 public:
  // `frames_per_second` sets the time that passes per frame, which paces the drift.
  FrameSynthesizer(std::uint32_t seed, double frames_per_second);

  // The next frame of the stream while `gesture` is held.
  FrameBytes next_frame(int gesture);

  // From now on every sensor rests at `level` (0..255, noise and drift still on) instead
  // of the gesture's pattern: a level sweep reaches every value a sensor reports.
  void hold_fsr_level(int level);

 private:
  struct Pose {
    double roll_deg, pitch_deg, yaw_deg;
  };
  Pose pose_at(int gesture, double t) const;
  void write_fsr(FrameBytes& frame, int gesture, double t0);
  void write_imu(FrameBytes& frame, int gesture, double t);

  std::mt19937 random_;
  double sample_period_;  // seconds between two FSR samples
  std::uint64_t samples_ = 0;
  std::array<double, sensors_per_sample> drift_phase_{};
  std::array<double, sensors_per_sample> drift_period_{};
  std::array<double, 3> pose_phase_{};
  std::optional<int> fsr_level_;
};

}  // namespace vemora::sim
