// The gesture schedule over the port: which FSR pattern each frame carries, as a host
// records and tests gestures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "host_port.h"
#include "sim/armband_simulator.h"

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;
using testing::HostPort;

// One recording as the host makes it: start, read `frames` frames, stop, drain (once the
// simulator took the stop, all it sent is in the port).
std::vector<testing::Frame> record(const ArmbandSimulator& simulator, HostPort& host, int frames) {
  host.write("2");
  const std::string stream = host.read(208 * static_cast<std::size_t>(frames), 5000ms);
  host.write("3");
  EXPECT_TRUE(testing::eventually([&] { return !simulator.streaming(); }));
  host.read_until_quiet(150ms);
  std::vector<testing::Frame> decoded;
  for (std::size_t at = 0; at + 208 <= stream.size(); at += 208)
    decoded.push_back(testing::decode_frame(std::string_view(stream).substr(at, 208)));
  return decoded;
}

double distance(const std::array<double, 8>& a, const std::array<double, 8>& b) {
  double sum = 0;
  for (std::size_t k = 0; k < 8; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum);
}

TEST(GestureScheduleOverThePort, EachStartOfARecordingGetsTheNextPattern) {
  ArmbandSimulator simulator({.frames_per_second = 120.0, .gesture_count = 4});
  HostPort host(simulator.port_path());
  std::vector<std::vector<testing::Frame>> recordings;
  for (int gesture = 0; gesture < 5; ++gesture) recordings.push_back(record(simulator, host, 4));

  for (std::size_t r = 0; r < recordings.size(); ++r) {
    ASSERT_EQ(recordings[r].size(), 4u);
    for (const auto& frame : recordings[r])
      EXPECT_EQ(testing::nearest_gesture(frame, 4), static_cast<int>(r % 4)) << "recording " << r;
  }
  // Frames of one gesture lie close together, frames of different gestures far apart.
  const auto mean_of = [&](std::size_t r, std::size_t f) {
    return testing::sensor_means(recordings[r][f]);
  };
  EXPECT_LT(distance(mean_of(0, 0), mean_of(0, 3)), 15.0);
  EXPECT_LT(distance(mean_of(0, 0), mean_of(4, 0)), 15.0);  // gesture 0 again after 4
  for (std::size_t a = 0; a < 4; ++a)
    for (std::size_t b = a + 1; b < 4; ++b)
      EXPECT_GT(distance(mean_of(a, 0), mean_of(b, 0)), 60.0) << a << " vs " << b;

  // The log names the gesture of every frame sent, recording after recording.
  std::vector<int> logged;
  for (const auto& entry : simulator.frame_log()) logged.push_back(entry.gesture);
  ASSERT_GE(logged.size(), 20u);
  EXPECT_EQ(logged.front(), 0);
  EXPECT_EQ(logged.back(), 0);
  EXPECT_EQ(std::set<int>(logged.begin(), logged.end()), (std::set<int>{0, 1, 2, 3}));
}

TEST(GestureScheduleOverThePort, CyclesWhileStreamingAndTheLogMatchesTheFrames) {
  ArmbandSimulator simulator({.frames_per_second = 100.0,
                              .schedule = GestureSchedule::cycle_while_streaming,
                              .gesture_count = 3,
                              .cycle_period = 50ms});  // five frames a gesture
  HostPort host(simulator.port_path());
  const auto frames = record(simulator, host, 16);
  ASSERT_EQ(frames.size(), 16u);
  const auto log = simulator.frame_log();
  ASSERT_GE(log.size(), frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    EXPECT_EQ(log[f].gesture, static_cast<int>(f / 5 % 3)) << "frame " << f;
    EXPECT_EQ(testing::nearest_gesture(frames[f], 3), log[f].gesture) << "frame " << f;
    if (f > 0) {
      EXPECT_LE(log[f - 1].sent, log[f].sent);
    }
  }
}

TEST(GestureScheduleOverThePort, FixedKeepsOneGestureAndCloseStartsTheScheduleOver) {
  {
    ArmbandSimulator simulator({.schedule = GestureSchedule::fixed, .first_gesture = 2});
    HostPort host(simulator.port_path());
    for (int r = 0; r < 3; ++r) {
      for (const auto& frame : record(simulator, host, 2))
        EXPECT_EQ(testing::nearest_gesture(frame, 8), 2);
    }
    EXPECT_EQ(simulator.current_gesture(), 2);
  }
  ArmbandSimulator simulator({.frames_per_second = 120.0});
  HostPort host(simulator.port_path());
  record(simulator, host, 1);
  record(simulator, host, 1);
  EXPECT_EQ(simulator.current_gesture(), 1);
  host.write("6");
  EXPECT_TRUE(testing::eventually([&] { return simulator.current_gesture() == 0; }));
  EXPECT_EQ(testing::nearest_gesture(record(simulator, host, 1).at(0), 8), 0);
}

// Frames on a phase of the clock: the first due instant at or after now, a fixed share of
// a period into it, whatever `now` is.
TEST(PacePhase, TheNextInstantLiesOnThePhaseWithinOnePeriod) {
  using Clock = std::chrono::steady_clock;
  const std::chrono::duration<double> period(1.0 / 120.0);
  const double period_ns = period.count() * 1e9;
  struct Case {
    std::int64_t now_ns;
    double phase;
  };
  const Case cases[] = {
      {0, 0.0},                      // the epoch itself is on phase 0
      {1, 0.0},                      // just past a due instant: the next period's
      {8'333'333, 0.0},              // a tick before a due instant
      {4'166'667, 0.5},              // on the half-period phase itself
      {4'166'668, 0.5},              // a tick after it
      {123'456'789'012'345, 0.25},   // a day and more of uptime
      {987'654'321'987'654, 0.999},  // just before the next period's start
  };
  for (const Case& c : cases) {
    const Clock::time_point now{std::chrono::nanoseconds(c.now_ns)};
    const Clock::time_point due = next_instant_at_phase(now, period, c.phase);
    const double due_ns = std::chrono::duration<double, std::nano>(due.time_since_epoch()).count();
    SCOPED_TRACE(::testing::Message() << "now " << c.now_ns << " ns, phase " << c.phase);
    EXPECT_GE(due, now);
    EXPECT_LE(due - now, std::chrono::ceil<Clock::duration>(period));
    const double into_period = std::fmod(due_ns, period_ns);
    const double off_phase = std::remainder(into_period - c.phase * period_ns, period_ns);
    EXPECT_LE(std::abs(off_phase), 2.0) << "ns off the phase";
  }
}

}  // namespace
}  // namespace vemora::sim
