// The simulator over its real pseudo-terminal: the handshake, streaming, stopping, the
// silent commands and a port that hosts open, close and reopen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "core/armband/armband.h"
#include "host_port.h"
#include "sim/armband_simulator.h"

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;
using testing::HostPort;

class SimulatorProtocol : public ::testing::Test {
 protected:
  void start(SimulatorOptions options = {}) {
    simulator = std::make_unique<ArmbandSimulator>(options);
    host = std::make_unique<HostPort>(simulator->port_path());
  }
  // Sends "3" and reads until the stream has gone quiet; returns what came after "3".
  // Stops the stream and returns the rest of it: everything sent before the simulator
  // took the stop is in the port by then.
  std::string stop() {
    host->write("3");
    EXPECT_TRUE(testing::eventually([&] { return !simulator->streaming(); }));
    return host->read_until_quiet(150ms);
  }

  std::unique_ptr<ArmbandSimulator> simulator;
  std::unique_ptr<HostPort> host;
};

TEST_F(SimulatorProtocol, HandshakeAnswersTheAcknowledgementByteAlone) {
  start();
  host->write("0");
  std::string answer = host->read(1, 5000ms);
  answer += host->read_for(200ms);  // nothing follows it
  EXPECT_EQ(answer, std::string(1, armband_acknowledgement));
  EXPECT_EQ(simulator->received_commands(), "0");
  EXPECT_FALSE(simulator->streaming());
}

TEST_F(SimulatorProtocol, OtherCommandsAndUnknownBytesGetNoAnswer) {
  start();
  const std::string bytes("45x19\0\n", 7);
  host->write(bytes);
  EXPECT_EQ(host->read_for(250ms), "");
  EXPECT_EQ(simulator->received_commands(), bytes);
  EXPECT_FALSE(simulator->streaming());
  EXPECT_EQ(simulator->frames_sent(), 0u);
}

TEST_F(SimulatorProtocol, StartStreamsWholeFramesAtAboutTheSetRate) {
  start({.frames_per_second = 100.0});
  const auto asked_at = std::chrono::steady_clock::now();
  host->write("2");
  std::string stream = host->read(30 * 208, 10000ms);
  EXPECT_TRUE(simulator->streaming());
  stream += stop();

  const std::uint64_t frames = simulator->frames_sent();
  EXPECT_EQ(stream.size(), frames * 208) << "the stream is whole frames and nothing else";
  EXPECT_GE(frames, 30u);

  // The pace, from the simulator's own send times: about 10 ms a frame. Never faster than
  // set: the first frame is due no sooner than the start command was written and each
  // next one 10 ms later, so the last cannot have gone before (frames - 1) x 10 ms after
  // the command. (Between the first and the last send alone, a first frame that went out
  // late made the pace look faster than set.)
  const auto log = simulator->frame_log();
  ASSERT_EQ(log.size(), frames);
  const double since_command = std::chrono::duration<double>(log.back().sent - asked_at).count();
  EXPECT_LE(static_cast<double>(log.size() - 1) / since_command, 100.0 * (1 + 1e-6));
  // Slower by what a loaded machine's scheduling takes (about 40 a second was seen beside
  // six busy processes), so only a pace four times too slow fails here.
  const double seconds = std::chrono::duration<double>(log.back().sent - log.front().sent).count();
  EXPECT_GT(static_cast<double>(log.size() - 1) / seconds, 25.0);
}

TEST_F(SimulatorProtocol, FramesCarryPlausibleImuValues) {
  start();
  host->write("2");
  const std::string stream = host->read(3 * 208, 5000ms);
  ASSERT_EQ(stream.size(), 3u * 208);
  for (int f = 0; f < 3; ++f) {
    const auto imu = testing::decode_frame(std::string_view(stream).substr(208 * f, 208)).imu;
    EXPECT_NEAR(std::sqrt(imu[0] * imu[0] + imu[1] * imu[1] + imu[2] * imu[2]), 9.81, 0.1);
    for (float value : imu) EXPECT_TRUE(std::isfinite(value));
  }
}

TEST_F(SimulatorProtocol, StopEndsTheStreamAndItStaysQuiet) {
  start({.frames_per_second = 120.0});
  host->write("2");
  ASSERT_EQ(host->read(208, 5000ms).size(), 208u);
  const std::string tail = stop();
  EXPECT_EQ(tail.size() % 208, 0u) << "the frame in flight is finished";
  EXPECT_FALSE(simulator->streaming());
  const std::uint64_t frames = simulator->frames_sent();
  EXPECT_EQ(host->read_for(300ms), "");
  EXPECT_EQ(simulator->frames_sent(), frames);
}

TEST_F(SimulatorProtocol, CloseEndsTheSessionAndThePortServesTheNextOne) {
  start({.frames_per_second = 120.0});
  host->write("02");
  ASSERT_EQ(host->read(1 + 208, 5000ms).size(), 209u);
  host->write("6");
  EXPECT_TRUE(testing::eventually([&] { return !simulator->streaming(); }));
  host->read_until_quiet(150ms);
  host.reset();  // the host closes the port after "6"

  host = std::make_unique<HostPort>(simulator->port_path());
  host->write("0");
  EXPECT_EQ(host->read(1, 5000ms), std::string(1, armband_acknowledgement));
  host->write("2");
  EXPECT_EQ(host->read(2 * 208, 5000ms).size(), 2u * 208);
  stop();
  EXPECT_EQ(simulator->received_commands(),
            "02602"
            "3");
}

TEST_F(SimulatorProtocol, ReopeningThePortKeepsItWorking) {
  start();
  // A scan probes the port (open, close), then the link opens it for good.
  for (int probe = 0; probe < 3; ++probe) EXPECT_TRUE(testing::can_open(simulator->port_path()));
  host.reset();
  host = std::make_unique<HostPort>(simulator->port_path());
  host->write("0");
  EXPECT_EQ(host->read(1, 5000ms), std::string(1, armband_acknowledgement));

  // Streaming while no host holds the port does not break a later host either.
  host->write("2");
  host.reset();
  std::this_thread::sleep_for(50ms);
  host = std::make_unique<HostPort>(simulator->port_path());
  host->write("3");
  EXPECT_TRUE(testing::eventually([&] { return !simulator->streaming(); }));
  host->read_until_quiet(150ms);
  host->write("0");
  EXPECT_EQ(host->read(1, 5000ms), std::string(1, armband_acknowledgement));
}

TEST_F(SimulatorProtocol, AHandshakeDuringTheStreamComesBetweenFrames) {
  start({.frames_per_second = 120.0});
  host->write("2");
  ASSERT_EQ(host->read(208, 5000ms).size(), 208u);
  host->write("0");
  std::string stream = host->read_for(100ms);
  stream += stop();
  ASSERT_EQ(stream.size() % 208, 1u) << "whole frames and one acknowledgement byte";
  // Somewhere between two frames stands the acknowledgement; taking it out leaves
  // frames that all decode to a plausible gravity vector.
  bool found = false;
  for (std::size_t at = 0; at < stream.size() && !found; at += 208) {
    if (stream[at] != armband_acknowledgement) continue;
    std::string frames = stream;
    frames.erase(at, 1);
    found = true;
    for (std::size_t f = 0; f < frames.size(); f += 208) {
      const auto imu = testing::decode_frame(std::string_view(frames).substr(f, 208)).imu;
      found = found && std::abs(std::hypot(imu[0], imu[1], imu[2]) - 9.81) < 0.1;
    }
  }
  EXPECT_TRUE(found);
}

TEST(SimulatorLifetime, ThePortNameGoesWithTheSimulator) {
  std::string path;
  {
    ArmbandSimulator simulator;
    path = simulator.port_path();
    EXPECT_TRUE(testing::can_open(path));
  }
  EXPECT_FALSE(testing::can_open(path));
}

TEST(SimulatorLifetime, EndsCleanlyWhileStreamingToAHostThatDoesNotRead) {
  ArmbandSimulator simulator({.frames_per_second = 120.0});
  HostPort host(simulator.port_path());
  host.write("2");
  EXPECT_TRUE(testing::eventually([&] { return simulator.streaming(); }));
  // Long enough for the unread frames to fill the pseudo-terminal.
  std::this_thread::sleep_for(300ms);
}  // the destructor must not wait for the host

TEST(SimulatorOptionsCheck, RejectsOptionsOutOfRange) {
  const std::vector<SimulatorOptions> bad = {
      {.frames_per_second = 0.0},
      {.frames_per_second = 200.0},
      {.frames_per_second = NAN},
      {.gesture_count = 0},
      {.gesture_count = 126},
      {.first_gesture = -1},
      {.schedule = GestureSchedule::cycle_while_streaming, .cycle_period = 0ms},
      {.short_frame_every = -1},
      {.short_frame_length = 208},
      {.nan_imu_index = 12},
      {.edge_every = -1},
      {.vanish_after_frames = -2},
      {.keep_sending_after_stop = -1ms},
  };
  for (std::size_t i = 0; i < bad.size(); ++i)
    EXPECT_THROW(ArmbandSimulator{bad[i]}, std::invalid_argument) << "case " << i;
  EXPECT_NO_THROW(validate({.frames_per_second = link_frames_per_second_limit}));
}

}  // namespace
}  // namespace vemora::sim
