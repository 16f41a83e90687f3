// The synthetic signals: learnable FSR patterns per gesture, plausible IMU values, and
// the frame layout a host decodes.
#include "sim/frame_synthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "host_port.h"
#include "sim/armband_simulator.h"

namespace vemora::sim {
namespace {

using testing::decode_frame;
using testing::sensor_means;

// Built from an iterator pair, the string keeps its full length even where the frame holds zero
// bytes.
testing::Frame decoded(const FrameBytes& bytes) {
  return decode_frame(std::string(bytes.begin(), bytes.end()));
}

// The inner loop starts at a + 1, so each pair is compared once and no gesture with itself.
TEST(FsrPattern, AnyTwoGesturesDifferClearlyOnAtLeastThreeSensors) {
  for (int a = 0; a < max_gesture_count; ++a) {
    const FsrPattern pa = fsr_pattern(a);
    for (int b = a + 1; b < max_gesture_count; ++b) {
      const FsrPattern pb = fsr_pattern(b);
      int clearly_different = 0;
      // Each comparison adds 0 or 1. A gap of 50 outlasts the 20 counts of deviation allowed per
      // sample further down: levels 100 and 150 give 80..120 and 130..170, which never overlap.
      for (std::size_t k = 0; k < 8; ++k) clearly_different += std::abs(pa[k] - pb[k]) >= 50;
      ASSERT_GE(clearly_different, 3) << "gestures " << a << " and " << b;
    }
  }
}

// The limits are the byte's range less that same 20-count allowance at either end: 20 - 20 = 0 and
// 235 + 20 = 255, so a sample within it cannot wrap or clip.
TEST(FsrPattern, LevelsLeaveRoomForNoiseWithinTheByte) {
  for (int g = 0; g < max_gesture_count; ++g)
    for (int level : fsr_pattern(g)) {
      EXPECT_GE(level, 20);
      EXPECT_LE(level, 235);
    }
}

// Float i starts at byte 160 + 4 * i, so index 11 fills 204..207, the frame's last four bytes.
// 1.0f is 0x3F800000 and 0.1f is 0x3DCCCCCD, each stored lowest byte first.
TEST(FrameLayout, ImuFloatsAreLittleEndianAfterTheSamples) {
  FrameBytes frame{};
  put_imu_float(frame, 0, 1.0f);
  put_imu_float(frame, 11, 0.1f);
  EXPECT_EQ(frame[160], 0x00);
  EXPECT_EQ(frame[161], 0x00);
  EXPECT_EQ(frame[162], 0x80);
  EXPECT_EQ(frame[163], 0x3F);
  EXPECT_EQ(frame[204], 0xCD);
  EXPECT_EQ(frame[205], 0xCC);
  EXPECT_EQ(frame[206], 0xCC);
  EXPECT_EQ(frame[207], 0x3D);
  EXPECT_EQ(imu_float(frame, 11), 0.1f);
  // The frame began zeroed, so a float written too early would show up among the samples.
  for (std::size_t i = 0; i < 160; ++i) ASSERT_EQ(frame[i], 0) << i;
}

TEST(FrameSynthesizer, EachSampleCarriesTheGesturesPatternSampleMajor) {
  // Decoding sensor-major instead of sample-major would mix the sensors' levels.
  FrameSynthesizer synthesizer(7, 50.0);
  for (int g : {0, 1, 5, 13, 124}) {
    // One synthesizer serves all the gestures in turn, so a change of gesture must show in full in
    // the very next frame.
    const testing::Frame frame = decoded(synthesizer.next_frame(g));
    const FsrPattern pattern = fsr_pattern(g);
    for (std::size_t s = 0; s < 20; ++s)
      for (std::size_t k = 0; k < 8; ++k)
        ASSERT_NEAR(frame.fsr[s][k], pattern[k], 20) << "gesture " << g << " sample " << s
                                                     << " sensor " << k;
  }
}

TEST(FrameSynthesizer, SamplesCarryNoiseOfAFewCounts) {
  FrameSynthesizer synthesizer(3, 50.0);
  double sum_of_squares = 0;
  int count = 0;
  for (int f = 0; f < 50; ++f) {
    const testing::Frame frame = decoded(synthesizer.next_frame(2));
    const auto means = sensor_means(frame);
    for (const auto& sample : frame.fsr)
      for (std::size_t k = 0; k < 8; ++k, ++count)
        sum_of_squares += (sample[k] - means[k]) * (sample[k] - means[k]);
  }
  const double spread = std::sqrt(sum_of_squares / count);
  EXPECT_GT(spread, 1.0);
  EXPECT_LT(spread, 6.0);
}

TEST(FrameSynthesizer, LevelsDriftSlowlyButStayNearThePattern) {
  // Sixty seconds of streaming at 50 frames a second.
  FrameSynthesizer synthesizer(11, 50.0);
  const FsrPattern pattern = fsr_pattern(4);
  std::array<double, 8> lowest{}, highest{};
  // Start values beyond any byte level, so the first second's mean replaces both.
  lowest.fill(1e9);
  highest.fill(-1e9);
  for (int second = 0; second < 60; ++second) {
    std::array<double, 8> mean{};
    for (int f = 0; f < 50; ++f) {
      const auto means = sensor_means(decoded(synthesizer.next_frame(4)));
      // Averaging 50 frames of 20 samples all but removes the noise: a spread of 6 shrinks to
      // about 6 / sqrt(1000) = 0.2. A range above 2 over the minute must therefore come from
      // drift.
      for (std::size_t k = 0; k < 8; ++k) mean[k] += means[k] / 50.0;
    }
    for (std::size_t k = 0; k < 8; ++k) {
      lowest[k] = std::min(lowest[k], mean[k]);
      highest[k] = std::max(highest[k], mean[k]);
      EXPECT_NEAR(mean[k], pattern[k], 8.0) << "sensor " << k << " second " << second;
    }
  }
  for (std::size_t k = 0; k < 8; ++k) EXPECT_GT(highest[k] - lowest[k], 2.0) << "sensor " << k;
}

TEST(FrameSynthesizer, ImuValuesArePlausibleForEveryGesture) {
  FrameSynthesizer synthesizer(5, 120.0);
  for (int g = 0; g < 25; ++g) {
    for (int f = 0; f < 20; ++f) {
      const auto imu = decoded(synthesizer.next_frame(g)).imu;
      // The vector's length is checked, not its axes, because tilting the forearm moves gravity
      // from one axis to another.
      const double gravity = std::sqrt(imu[0] * imu[0] + imu[1] * imu[1] + imu[2] * imu[2]);
      EXPECT_NEAR(gravity, 9.81, 0.1);
      for (int i = 3; i < 6; ++i) EXPECT_LT(std::abs(imu[i]), 0.5) << "angular velocity " << i;
      for (int i = 6; i < 9; ++i) EXPECT_LT(std::abs(imu[i]), 0.5) << "linear acceleration " << i;
      // Euler angles in degrees: roll and pitch within a quarter turn, heading 0..360.
      EXPECT_LE(std::abs(imu[9]), 90.0f);
      EXPECT_LE(std::abs(imu[10]), 90.0f);
      EXPECT_GE(imu[11], 0.0f);
      // The upper bound is exclusive: a full turn has to read as 0, not 360.
      EXPECT_LT(imu[11], 360.0f);
    }
  }
  // The heading is well beyond a turn in radians: the angles are degrees.
  EXPECT_GT(decoded(synthesizer.next_frame(0)).imu[11], 6.3f);
}

TEST(FrameSynthesizer, GesturesHoldTheForearmDifferently) {
  FrameSynthesizer synthesizer(5, 50.0);
  const auto first = decoded(synthesizer.next_frame(0)).imu;
  const auto second = decoded(synthesizer.next_frame(1)).imu;
  EXPECT_GT(std::abs(first[9] - second[9]), 5.0f);  // roll differs by more than the noise
}

TEST(FrameSynthesizer, SameSeedRepeatsTheStreamAndAnotherSeedDoesNot) {
  FrameSynthesizer a(42, 50.0), b(42, 50.0), c(43, 50.0);
  bool differs = false;
  for (int f = 0; f < 10; ++f) {
    const FrameBytes fa = a.next_frame(f % 3);
    EXPECT_EQ(fa, b.next_frame(f % 3));
    // Once a difference is found, the short circuit stops drawing frames from c; a and b still
    // advance together to the end.
    differs = differs || fa != c.next_frame(f % 3);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace vemora::sim
