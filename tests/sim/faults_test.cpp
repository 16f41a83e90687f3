// The fault switches: each makes the simulated armband misbehave the way it says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <thread>
#include <vector>

#include "core/armband/armband.h"
#include "host_port.h"
#include "sim/armband_simulator.h"

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;
using testing::HostPort;

struct HandshakeCase {
  const char* name;
  SimulatorOptions options;
  std::string answer;
};

class HandshakeFault : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(HandshakeFault, AnswersAsSwitched) {
  ArmbandSimulator simulator(GetParam().options);
  HostPort host(simulator.port_path());
  host.write("0");
  // The answer as soon as it is in, then a moment to show that nothing follows it.
  std::string answer = host.read(GetParam().answer.size(), 5000ms);
  EXPECT_TRUE(testing::eventually([&] { return simulator.received_commands() == "0"; }));
  answer += host.read_for(200ms);
  EXPECT_EQ(answer, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HandshakeFault,
    ::testing::Values(HandshakeCase{"healthy", {}, std::string(1, armband_acknowledgement)},
                      HandshakeCase{"wrong_letter", {.wrong_acknowledgement = 'B'}, "B"},
                      HandshakeCase{
                          "wrong_zero_byte", {.wrong_acknowledgement = '\0'}, std::string(1, '\0')},
                      HandshakeCase{"silent", {.silent = true}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamFaults, EveryNthFrameIsCutShort) {
  ArmbandSimulator simulator(
      {.frames_per_second = 120.0, .short_frame_every = 3, .short_frame_length = 100});
  HostPort host(simulator.port_path());
  host.write("2");
  // Six frames, the third and the sixth cut short.
  std::string stream = host.read(6 * 208 - 2 * 108, 5000ms);
  host.write("3");
  ASSERT_TRUE(testing::eventually([&] { return !simulator.streaming(); }));
  stream += host.read_until_quiet(150ms);
  const std::uint64_t frames = simulator.frames_sent();
  ASSERT_GE(frames, 6u);
  EXPECT_EQ(stream.size(), frames * 208 - (frames / 3) * 108);
  // The first two frames are whole; the third stops after 100 bytes, and the fourth
  // follows at once, so a host reading 208 bytes from there is out of step.
  const auto third = stream.substr(2 * 208, 100);
  const auto fourth = testing::decode_frame(std::string_view(stream).substr(2 * 208 + 100, 208));
  EXPECT_NEAR(std::hypot(fourth.imu[0], fourth.imu[1], fourth.imu[2]), 9.81, 0.1);
  EXPECT_EQ(third.size(), 100u);
  const auto log = simulator.frame_log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2].bytes, third);
}

// A mid-frame stall delays bytes and loses none: the stalled frame's first N bytes, a
// silence of S, its rest, and the frames that fell due meanwhile right behind it.
TEST(StreamFaults, EveryNthFrameStallsAfterItsFirstBytesAndNothingIsLost) {
  ArmbandSimulator simulator({.frames_per_second = 120.0,
                              .mid_frame_stall_every = 3,
                              .mid_frame_stall_after_bytes = 37,
                              .mid_frame_stall_for = 400ms});
  HostPort host(simulator.port_path());
  host.write("2");
  std::string stream = host.read(2 * 208 + 37, 5000ms);
  ASSERT_EQ(stream.size(), 2u * 208 + 37);
  // The rest of the third frame comes once the stall is over, the frames due during it
  // behind it.
  stream += host.read(171, 5000ms);
  ASSERT_EQ(stream.size(), 3u * 208);
  stream += host.read_for(100ms);
  host.write("3");
  ASSERT_TRUE(testing::eventually([&] { return !simulator.streaming(); }));
  // A frame stalled when the stop came is still finished after its stall.
  stream += host.read_until_quiet(700ms);

  const std::vector<FrameLogEntry> log = simulator.frame_log();
  ASSERT_GE(log.size(), 3u);
  std::string logged;
  for (const FrameLogEntry& entry : log) {
    EXPECT_EQ(entry.bytes.size(), 208u);
    logged += entry.bytes;
  }
  EXPECT_EQ(stream, logged);
}

TEST(StreamFaults, AnFsrLevelHoldsEverySensorThereWhateverTheGesture) {
  for (const int level : {0, 60, 255}) {
    ArmbandSimulator simulator({.frames_per_second = 120.0, .fsr_level = level});
    HostPort host(simulator.port_path());
    host.write("2");
    const std::string stream = host.read(208, 5000ms);
    ASSERT_EQ(stream.size(), 208u);
    for (const double mean : testing::sensor_means(testing::decode_frame(stream)))
      EXPECT_NEAR(mean, level, 8.0) << "level " << level;
  }
}

TEST(StreamFaults, EveryNthFrameCarriesANanAtTheChosenImuFloat) {
  ArmbandSimulator simulator({.frames_per_second = 120.0, .nan_every = 2, .nan_imu_index = 4});
  HostPort host(simulator.port_path());
  host.write("2");
  const std::string stream = host.read(6 * 208, 5000ms);
  ASSERT_EQ(stream.size(), 6u * 208);
  for (int f = 0; f < 6; ++f) {
    const auto imu = testing::decode_frame(std::string_view(stream).substr(208 * f, 208)).imu;
    const bool nan_frame = (f + 1) % 2 == 0;
    for (int i = 0; i < 12; ++i) {
      if (nan_frame && i == 4)
        EXPECT_TRUE(std::isnan(imu[i])) << "frame " << f + 1 << " float " << i;
      else
        EXPECT_TRUE(std::isfinite(imu[i])) << "frame " << f + 1 << " float " << i;
    }
  }
}

TEST(StreamFaults, EveryNthFrameCarriesEdgeValuesInAllItsFloatsAndTheLogHoldsTheBytesSent) {
  ArmbandSimulator simulator({.frames_per_second = 120.0, .edge_every = 2});
  HostPort host(simulator.port_path());
  host.write("2");
  const std::string stream = host.read(4 * 208, 5000ms);
  ASSERT_EQ(stream.size(), 4u * 208);
  const std::vector<float> edges = edge_imu_values();
  for (int f = 0; f < 4; ++f) {
    const auto imu = testing::decode_frame(std::string_view(stream).substr(208 * f, 208)).imu;
    const bool edge_frame = (f + 1) % 2 == 0;
    for (std::size_t i = 0; i < 12; ++i) {
      const float value = imu[i];
      if (!edge_frame) {
        EXPECT_TRUE(std::isfinite(value) && std::fabs(value) < 400) << "frame " << f + 1;
        continue;
      }
      // Edge frame n (the n-th frame with edge values) starts the list at position n.
      const float expected = edges[(static_cast<std::size_t>(f + 1) / 2 + i) % edges.size()];
      EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected))
          << "frame " << f + 1 << " float " << i;
    }
  }
  // A frame is logged once its last byte is handed over, which the host may see first.
  ASSERT_TRUE(testing::eventually([&] { return simulator.frame_log().size() >= 4; }));
  const auto log = simulator.frame_log();
  ASSERT_GE(log.size(), 4u);
  for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(log[f].bytes, stream.substr(208 * f, 208));
}

TEST(StreamFaults, VanishingAfterNFramesHangsUpTheHost) {
  ArmbandSimulator simulator({.frames_per_second = 120.0, .vanish_after_frames = 3});
  HostPort host(simulator.port_path());
  host.write("2");
  std::string received;
  EXPECT_TRUE(host.wait_for_hangup(5000ms, &received));
  EXPECT_EQ(received.size(), 3u * 208);
  EXPECT_TRUE(simulator.vanished());
  EXPECT_FALSE(simulator.streaming());
  EXPECT_EQ(simulator.frames_sent(), 3u);
  // Writing to a gone device fails, and the port's name is gone with it.
  EXPECT_EQ(::write(host.fd(), "3", 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(testing::can_open(simulator.port_path()));
}

TEST(StreamFaults, VanishOnDemandHangsUpAnIdleHost) {
  ArmbandSimulator simulator;
  HostPort host(simulator.port_path());
  host.write("0");
  ASSERT_EQ(host.read(1, 5000ms).size(), 1u);
  simulator.vanish();
  EXPECT_TRUE(simulator.vanished());
  EXPECT_TRUE(host.wait_for_hangup(5000ms));
  EXPECT_EQ(::write(host.fd(), "0", 1), -1);
  EXPECT_FALSE(testing::can_open(simulator.port_path()));
  simulator.vanish();  // a second time changes nothing
}

// A link outage: after N frames nothing comes for a while, then the stream goes on
// with whole frames.
TEST(StreamFaults, StallsOnceAfterNFramesThenStreamsOn) {
  ArmbandSimulator simulator(
      {.frames_per_second = 100.0, .stall_after_frames = 3, .stall_for = 3000ms});
  HostPort host(simulator.port_path());
  host.write("2");
  ASSERT_EQ(host.read(3 * 208, 2000ms).size(), 3u * 208);
  EXPECT_EQ(host.read_for(300ms), "") << "nothing during the outage";
  EXPECT_EQ(simulator.frames_sent(), 3u);
  EXPECT_EQ(host.read(2 * 208, 10000ms).size(), 2u * 208) << "the stream goes on";
  host.write("3");
}

TEST(StreamFaults, KeepsSendingForAWhileAfterStop) {
  ArmbandSimulator simulator({.frames_per_second = 100.0, .keep_sending_after_stop = 300ms});
  HostPort host(simulator.port_path());
  host.write("2");
  ASSERT_EQ(host.read(208, 5000ms).size(), 208u);
  const auto stopped = std::chrono::steady_clock::now();
  host.write("3");
  ASSERT_TRUE(testing::eventually([&] { return simulator.received_commands() == "23"; }));
  // Still streaming after it took the stop: more frames follow.
  const std::uint64_t at_stop = simulator.frames_sent();
  EXPECT_TRUE(testing::eventually([&] { return simulator.frames_sent() >= at_stop + 3; }))
      << "no frames after the stop";
  // It does stop, and not before its time.
  EXPECT_TRUE(testing::eventually([&] { return !simulator.streaming(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - stopped, 300ms);
  host.read_until_quiet(150ms);
  EXPECT_EQ(host.read_for(200ms), "");
}

TEST(StreamFaults, NeverStopIgnoresStopButCloseEndsIt) {
  ArmbandSimulator simulator({.frames_per_second = 120.0, .never_stop = true});
  HostPort host(simulator.port_path());
  host.write("2");
  ASSERT_EQ(host.read(208, 5000ms).size(), 208u);
  host.write("3");
  ASSERT_TRUE(testing::eventually([&] { return simulator.received_commands() == "23"; }));
  const std::uint64_t at_stop = simulator.frames_sent();
  EXPECT_TRUE(testing::eventually([&] { return simulator.frames_sent() >= at_stop + 5; }))
      << "the stop was obeyed";
  EXPECT_TRUE(simulator.streaming());
  host.write("6");
  EXPECT_TRUE(testing::eventually([&] { return !simulator.streaming(); }));
  host.read_until_quiet(150ms);
  EXPECT_EQ(host.read_for(200ms), "");
}

}  // namespace
}  // namespace vemora::sim
