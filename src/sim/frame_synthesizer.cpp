/*
 * Builds each frame from the gesture's nominal values plus random noise and slow sine drifts.
 * next_frame() derives the time from the number of samples made so far, has write_fsr() fill the
 * sensor bytes and write_imu() the floats behind them, and then moves the count on by one frame.
 * Time is therefore simulated and no clock is read. Every random value comes from random_, so a
 * seed and the same calls repeat the stream, and adding or reordering draws changes what follows.
 */
#include "sim/frame_synthesizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace vemora::sim {
namespace {

constexpr int level_count = 5;  // FSR levels 30, 80, 130, 180, 230
constexpr int lowest_level = 30;
constexpr int level_step = 50;
// A fixed offset per sensor so that no gesture has all sensors at one level by design.
constexpr std::array<int, sensors_per_sample> sensor_offset = {2, 4, 1, 3, 0, 2, 4, 1};

// Standard deviation of the noise. The lowest level, 30, less the drift of 5 is still ten
// deviations above 0, so clamping hardly ever distorts a gesture's pattern.
constexpr double fsr_noise_counts = 2.5;
constexpr double fsr_drift_counts = 5.0;
constexpr double gravity = 9.81;
constexpr double pose_drift_deg = 2.0;
constexpr double pose_drift_period_s = 7.0;
constexpr double angle_noise_deg = 0.3;
constexpr double angular_velocity_noise = 0.02;  // rad/s
constexpr double linear_acceleration_noise = 0.05;  // m/s^2
constexpr double gravity_noise = 0.01;  // m/s^2 per axis

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

FsrPattern fsr_pattern(int gesture) {
  // The gesture's base-5 digits are the coefficients of a polynomial of degree two over
  // the integers modulo 5, evaluated at each sensor. Two different polynomials agree on
  // at most two of the five points, so two gestures below 125 differ by at least one
  // level step on at least three sensors.
  const int g = ((gesture % 125) + 125) % 125;
  // Gesture 7 has the digits 2, 1, 0: sensor 0 gets index (2 + 0 + 2) % 5 = 4, level 230, and
  // sensor 1 gets (2 + 1 + 4) % 5 = 2, level 130.
  const int d0 = g % level_count;
  const int d1 = (g / level_count) % level_count;
  const int d2 = g / (level_count * level_count);
  FsrPattern levels{};
  for (std::size_t k = 0; k < sensors_per_sample; ++k) {
    // Sensors 5 to 7 reuse the points 0 to 2 and have the same offsets, so they repeat the levels
    // of sensors 0 to 2.
    const int x = static_cast<int>(k) % level_count;
    const int index = (d0 + d1 * x + d2 * x * x + sensor_offset[k]) % level_count;
    levels[k] = lowest_level + level_step * index;
  }
  return levels;
}

void put_imu_float(FrameBytes& frame, std::size_t index, float value) {
  // Shifting the bits out gives the same bytes on any host: 1.0f (0x3f800000) is stored as 00 00
  // 80 3f. `index` is not checked.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (std::size_t b = 0; b < 4; ++b)
    frame[imu_offset + 4 * index + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

float imu_float(const FrameBytes& frame, std::size_t index) {
  std::uint32_t bits = 0;
  for (std::size_t b = 0; b < 4; ++b)
    bits |= static_cast<std::uint32_t>(frame[imu_offset + 4 * index + b]) << (8 * b);
  return std::bit_cast<float>(bits);
}

// `frames_per_second` must be above zero. At 50 frames of 20 samples, the period is 1 ms.
FrameSynthesizer::FrameSynthesizer(std::uint32_t seed, double frames_per_second)
    : random_(seed),
      sample_period_(1.0 / (frames_per_second * static_cast<double>(samples_per_frame))) {
  std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
  std::uniform_real_distribution<double> period(20.0, 60.0);  // seconds: a slow drift
  for (std::size_t k = 0; k < sensors_per_sample; ++k) {
    drift_phase_[k] = phase(random_);
    drift_period_[k] = period(random_);
  }
  for (auto& p : pose_phase_) p = phase(random_);
}

FrameBytes FrameSynthesizer::next_frame(int gesture) {
  FrameBytes frame{};
  // Multiplied from the count rather than summed up, so rounding errors do not build up over a
  // long stream.
  const double t0 = static_cast<double>(samples_) * sample_period_;
  write_fsr(frame, gesture, t0);
  write_imu(frame, gesture, t0);
  samples_ += samples_per_frame;
  return frame;
}

// Out-of-range levels are clamped, 300 to 255. The IMU values go on following the gesture.
void FrameSynthesizer::hold_fsr_level(int level) { fsr_level_ = std::clamp(level, 0, 255); }

void FrameSynthesizer::write_fsr(FrameBytes& frame, int gesture, double t0) {
  FsrPattern levels = fsr_pattern(gesture);
  if (fsr_level_) levels.fill(*fsr_level_);
  std::normal_distribution<double> noise(0.0, fsr_noise_counts);
  for (std::size_t s = 0; s < samples_per_frame; ++s) {
    const double t = t0 + static_cast<double>(s) * sample_period_;
    for (std::size_t k = 0; k < sensors_per_sample; ++k) {
      const double drift = fsr_drift_counts * std::sin(2.0 * std::numbers::pi * t / drift_period_[k] +
                                                       drift_phase_[k]);
      const double value = levels[k] + drift + noise(random_);
      // Without the clamp, the cast to a byte would wrap: 258 would become 2.
      frame[sensors_per_sample * s + k] =
          static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
}

// Draws no random numbers, so write_imu() can ask for the same moment twice and get the same pose.
FrameSynthesizer::Pose FrameSynthesizer::pose_at(int gesture, double t) const {
  // Each gesture holds the forearm a little differently.
  const int g = ((gesture % 125) + 125) % 125;
  const double w = 2.0 * std::numbers::pi / pose_drift_period_s;
  // Gesture 7 rests at roll -30 + 15 * 2 = 0, pitch -20 + 10 * 1 = -10 and yaw 120 + 5 * 1 = 125
  // degrees, before the drift.
  return {-30.0 + 15.0 * (g % 5) + pose_drift_deg * std::sin(w * t + pose_phase_[0]),
          -20.0 + 10.0 * ((3 * g) % 5) + pose_drift_deg * std::sin(w * t + pose_phase_[1]),
          120.0 + 5.0 * (g % 3) + pose_drift_deg * std::sin(w * t + pose_phase_[2])};
}

void FrameSynthesizer::write_imu(FrameBytes& frame, int gesture, double t) {
  std::normal_distribution<double> angle_noise(0.0, angle_noise_deg);
  std::normal_distribution<double> rate_noise(0.0, angular_velocity_noise);
  std::normal_distribution<double> acceleration_noise(0.0, linear_acceleration_noise);
  std::normal_distribution<double> gravity_jitter(0.0, gravity_noise);

  Pose pose = pose_at(gesture, t);
  pose.roll_deg += angle_noise(random_);
  pose.pitch_deg += angle_noise(random_);
  pose.yaw_deg += angle_noise(random_);

  // The slow drift of the pose turns into a small angular velocity.
  const double dt = 1e-3;
  // The rates come from two poses without noise. Angle noise of 0.3 degrees over this 1 ms step
  // would look like about 5 rad/s.
  const Pose later = pose_at(gesture, t + dt);
  const Pose now = pose_at(gesture, t);
  const double roll_rate = radians(later.roll_deg - now.roll_deg) / dt;
  const double pitch_rate = radians(later.pitch_deg - now.pitch_deg) / dt;
  const double yaw_rate = radians(later.yaw_deg - now.yaw_deg) / dt;

  const double roll = radians(pose.roll_deg);
  const double pitch = radians(pose.pitch_deg);
  // Gravity is turned into the armband's axes: a level pose gives (0, 0, 9.81) before the jitter,
  // and yaw has no influence. Braces evaluate left to right, which fixes the order of the draws.
  const std::array<double, imu_float_count> values = {
      -gravity * std::sin(pitch) + gravity_jitter(random_),
      gravity * std::cos(pitch) * std::sin(roll) + gravity_jitter(random_),
      gravity * std::cos(pitch) * std::cos(roll) + gravity_jitter(random_),
      roll_rate + rate_noise(random_),
      pitch_rate + rate_noise(random_),
      yaw_rate + rate_noise(random_),
      acceleration_noise(random_),
      acceleration_noise(random_),
      acceleration_noise(random_),
      pose.roll_deg,
      pose.pitch_deg,
      std::fmod(pose.yaw_deg + 360.0, 360.0),
  };
  for (std::size_t i = 0; i < imu_float_count; ++i)
    put_imu_float(frame, i, static_cast<float>(values[i]));
}

}  // namespace vemora::sim
