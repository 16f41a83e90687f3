// Armband commands, frame reads and the port lock, against a raw pseudo-terminal whose
// master side the test plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "armband/pty_peer.h"
#include "core/armband/armband.h"
#include "core/armband/frame.h"
#include "core/console.h"
#include "core/fair_mutex.h"
#include "sim/frame_synthesizer.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

class ArmbandOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    link.s.set_port(peer.path());
    link.s.open();
  }
  bool wait_for_waiting(std::size_t count) { return testing::wait_for_waiting(link.s, count); }

  testing::PtyPeer peer;
  Armband link;
  console::Capture console;
};

// Frames in a row as the armband sends them: the FSR readings go on smoothly from one
// frame to the next, so the link judges each in step.
std::vector<std::string> armband_frames_in_a_row(std::size_t count) {
  sim::FrameSynthesizer synthesizer(3, 120.0);
  std::vector<std::string> frames;
  for (std::size_t n = 0; n < count; ++n) {
    const sim::FrameBytes frame = synthesizer.next_frame(2);
    frames.emplace_back(frame.begin(), frame.end());
  }
  return frames;
}

// A frame whose every FSR byte differs from the one before, with the IMU floats first,
// first + 1, ... (values a sensor gives).
std::string numbered_frame(int first) {
  std::string frame(frame_size, '\0');
  for (std::size_t i = 0; i < imu_offset; ++i) frame[i] = static_cast<char>(first + i);
  for (std::size_t i = 0; i < imu_count; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(first + static_cast<int>(i)));
    for (std::size_t b = 0; b < 4; ++b)
      frame[imu_offset + 4 * i + b] = static_cast<char>(bits >> (8 * b));
  }
  return frame;
}

// The rows `bytes` decode to, without the time column.
std::vector<std::array<double, t_column>> sensor_values_of(const SampleRows& rows) {
  std::vector<std::array<double, t_column>> values;
  for (const SampleRow& row : rows) {
    std::array<double, t_column> v;
    std::copy_n(row.begin(), t_column, v.begin());
    values.push_back(v);
  }
  return values;
}

SampleRows expected_rows(const std::string& bytes) {
  const FrameRows rows =
      decode_frame(FrameBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), frame_size));
  return SampleRows(rows.begin(), rows.end());
}

struct CommandCase {
  const char* name;
  std::function<void(Armband&)> run;
  std::string byte;
  std::string line;
};

const std::vector<CommandCase> command_cases = {
    {"calibrate", [](Armband& a) { a.armband_calibrate(); }, "5", "Calibration finished."},
    {"reset gain", [](Armband& a) { a.armband_reset_gain(); }, "4", "Gain reset."},
    {"start", [](Armband& a) { a.armband_start_transmission(); }, "2", "Transmission started..."},
    {"end", [](Armband& a) { a.armband_end_transmission(); }, "3", "Transmission ended."},
};

TEST_F(ArmbandOnPty, EachCommandSendsItsOneByteAndPrintsItsLine) {
  for (const CommandCase& c : command_cases) {
    console.clear();
    c.run(link);
    EXPECT_EQ(peer.received(5s, 1), c.byte) << c.name;
    EXPECT_THAT(console.lines(), ElementsAre(c.line)) << c.name;
  }
}

TEST_F(ArmbandOnPty, ACommandOnAClosedPortIsAPortErrorAndPrintsNothing) {
  link.s.close();
  for (const CommandCase& c : command_cases) {
    EXPECT_THROW(c.run(link), PortError) << c.name;
  }
  EXPECT_THROW(link.armband_get_sample(), PortError);
  EXPECT_THROW(link.armband_close_exit(), PortError);
  EXPECT_THAT(console.lines(), ElementsAre());
  EXPECT_FALSE(link.port_is_open());  // the lock was released on every error
}

TEST_F(ArmbandOnPty, StartOfTransmissionFlushesLeftoversBeforeTheTwo) {
  peer.send("half a frame from earlier");
  ASSERT_TRUE(wait_for_waiting(25));
  link.armband_start_transmission();
  EXPECT_EQ(link.s.in_waiting(), 0u);
  EXPECT_EQ(peer.received(5s, 1), "2");
}

// Each frame waits for the frame behind it to show the stream in step: a read hands out
// the frame before the one it completed, and the stream's end hands out the last.
TEST_F(ArmbandOnPty, AFrameGoesOutAsTwentyRowsOnceTheFrameBehindItCame) {
  const auto frames = armband_frames_in_a_row(2);
  const std::string& frame = frames[0];
  const std::string& next = frames[1];
  peer.send(frame + next);
  ASSERT_TRUE(wait_for_waiting(2 * frame_size));
  EXPECT_TRUE(link.armband_get_sample().empty());
  EXPECT_EQ(link.frames_held(), 1u);
  EXPECT_THAT(console.lines(), ElementsAre("Bytes in waiting 1: 416", "Bytes in waiting 2: 208",
                                           "Data length: 208"));
  const double before = wall_clock_seconds();
  const SampleRows rows = link.armband_get_sample();
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(sensor_values_of(rows), sensor_values_of(expected_rows(frame)));
  for (const SampleRow& row : rows) EXPECT_GE(row[t_column], before);

  EXPECT_EQ(sensor_values_of(link.armband_release_held_frames()),
            sensor_values_of(expected_rows(next)));
  EXPECT_EQ(link.frames_held(), 0u);
}

// A frame with an odd IMU value is the armband's own: it goes out like any other, its
// NaN kept (it may wait a frame longer, while the link weighs the frames behind it).
TEST_F(ArmbandOnPty, AFrameWithANaNGoesOutWithItsNaN) {
  const auto frames = armband_frames_in_a_row(3);
  std::string odd = frames[0];
  const auto nan_bits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
  for (std::size_t b = 0; b < 4; ++b) odd[imu_offset + b] = static_cast<char>(nan_bits >> (8 * b));
  peer.send(odd + frames[1] + frames[2]);
  ASSERT_TRUE(wait_for_waiting(3 * frame_size));
  SampleRows rows;
  for (int read = 0; read < 3; ++read) {
    const SampleRows got = link.armband_get_sample();
    rows.insert(rows.end(), got.begin(), got.end());
  }
  const SampleRows last = link.armband_release_held_frames();
  rows.insert(rows.end(), last.begin(), last.end());
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_TRUE(std::isnan(rows[0][8])) << "the odd frame first, its NaN kept";
  SampleRows behind = expected_rows(frames[1]);
  const SampleRows third = expected_rows(frames[2]);
  behind.insert(behind.end(), third.begin(), third.end());
  EXPECT_EQ(sensor_values_of(SampleRows(rows.begin() + 20, rows.end())), sensor_values_of(behind));
}

// A read that a time-out cut short keeps its bytes: the rest of the frame, coming late,
// completes it.
TEST_F(ArmbandOnPty, AShortReadReturnsNoRowsAndKeepsItsBytes) {
  const auto frames = armband_frames_in_a_row(2);
  const std::string& frame = frames[0];
  peer.send(frame.substr(0, 207));
  ASSERT_TRUE(wait_for_waiting(207));
  EXPECT_TRUE(link.armband_get_sample().empty());
  EXPECT_THAT(console.lines(),
              ElementsAre("Bytes in waiting 1: 207", "Bytes in waiting 2: 0", "Data length: 207"));
  EXPECT_EQ(link.frames_waiting(), 0u);

  const std::string& next = frames[1];
  peer.send(frame.substr(207) + next);
  ASSERT_TRUE(wait_for_waiting(frame_size + 1));
  EXPECT_EQ(link.frames_waiting(), 2u) << "the unfinished frame's bytes count";
  console.clear();
  EXPECT_TRUE(link.armband_get_sample().empty());
  EXPECT_THAT(console.lines(),
              ElementsAre("Bytes in waiting 1: 209", "Bytes in waiting 2: 208", "Data length: 1"));
  EXPECT_EQ(sensor_values_of(link.armband_get_sample()), sensor_values_of(expected_rows(frame)));
  EXPECT_EQ(sensor_values_of(link.armband_release_held_frames()),
            sensor_values_of(expected_rows(next)));
}

TEST_F(ArmbandOnPty, NothingArrivingGivesNoRowsAfterTheReadTimeOut) {
  const auto start = Clock::now();
  EXPECT_TRUE(link.armband_get_sample().empty());
  EXPECT_GE(Clock::now() - start, 480ms);
  EXPECT_THAT(console.lines(),
              ElementsAre("Bytes in waiting 1: 0", "Bytes in waiting 2: 0", "Data length: 0"));
}

TEST_F(ArmbandOnPty, AVanishedDeviceEndsTheReadWithAPortError) {
  peer.vanish();
  EXPECT_THROW(link.armband_get_sample(), PortError);
  EXPECT_THAT(console.text(), ::testing::Not(HasSubstr("Data length")));
  EXPECT_TRUE(link.port_is_open());  // the lock is free again
}

// The silence a stream ends in: past a read time-out it is a stall (a recording's time
// may run out during an ordinary stall), and once it has lasted the outage bound the link
// counts as gone. Only lower bounds of time are relied on: what a loaded machine adds to
// a sleep moves the first reading from one class to the other, never out of both.
TEST_F(ArmbandOnPty, TheSilenceAStreamEndsInIsAStallUntilItLastsAsLongAsAnOutage) {
  link.armband_start_transmission();
  ASSERT_EQ(peer.received(5s, 1), "2");
  for (const std::string& frame : armband_frames_in_a_row(3)) peer.send(frame);
  std::size_t rows = 0;
  for (int read = 0; read < 10 && rows < 2 * samples_per_frame; ++read)
    rows += link.armband_get_sample().size();
  ASSERT_EQ(rows, 2 * samples_per_frame) << "the third frame waits for one behind it";

  std::this_thread::sleep_for(700ms);
  const LinkFigures early = link.link_figures();
  EXPECT_EQ(early.stalls + early.outages, 1u);
  if (early.stalls == 1) {
    EXPECT_GT(early.longest_stall_seconds, 0.5);
    EXPECT_LT(early.longest_stall_seconds, outage_silence_seconds);
  } else {
    EXPECT_GE(early.longest_outage_seconds, outage_silence_seconds);
  }

  std::this_thread::sleep_for(std::chrono::duration<double>(outage_silence_seconds));
  const LinkFigures late = link.link_figures();
  EXPECT_EQ(late.stalls, 0u);
  EXPECT_EQ(late.outages, 1u);
  EXPECT_GE(late.longest_outage_seconds, outage_silence_seconds);
}

TEST_F(ArmbandOnPty, EndOfTransmissionDrainsWhatIsInFlight) {
  peer.send(std::string(5 * frame_size, 'f'));
  ASSERT_TRUE(wait_for_waiting(5 * frame_size));
  link.armband_end_transmission();
  EXPECT_EQ(link.s.in_waiting(), 0u);
  EXPECT_THAT(console.lines(), ElementsAre("Transmission ended."));
}

// The drain looks at what is waiting before it looks at its clock, and a pseudo-terminal
// hands bytes from the writer to the reader on a kernel worker thread: after any read,
// whether more is waiting 10 ms later depends on scheduling. So the test proves the bound
// where nothing depends on it: the input is full when the drain starts, a bound of zero
// has passed at its first look, and the device keeps sending. A drain without a bound
// reads on until the feeder's fixed amount is gone and ends without the line.
TEST_F(ArmbandOnPty, TheDrainBoundHoldsAgainstADeviceThatNeverStopsSending) {
  link.end_transmission_drain_limit = 0ms;
  const std::string chunk(4096, 'f');
  peer.send(chunk);
  ASSERT_TRUE(wait_for_waiting(frame_size));
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::size_t sent = 0;
    while (!stop && sent < (1u << 20)) {
      const std::size_t n = peer.offer(chunk);
      sent += n;
      if (n == 0) std::this_thread::sleep_for(1ms);
    }
  });

  const auto start = Clock::now();
  link.armband_end_transmission();
  const auto took = Clock::now() - start;
  stop = true;
  feeder.join();

  EXPECT_LT(took, 1s);  // loose: a drain without a bound takes seconds here
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Transmission ended.");
  EXPECT_THAT(lines[1],
              HasSubstr("Drain of port " + peer.path() +
                        " stopped after 0 ms with the armband still sending (0 bytes dropped"));
}

TEST_F(ArmbandOnPty, EndOfTransmissionOnAnEmptyInputDoesNotPause) {
  // With the 10 ms drain pause taken even on an empty input, these calls would take at
  // least a second; without it they take a few milliseconds, even on a loaded machine.
  constexpr int calls = 100;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) link.armband_end_transmission();
  EXPECT_LT(Clock::now() - start, calls * 10ms);
  EXPECT_THAT(console.lines(), ::testing::Each(std::string("Transmission ended.")));
  EXPECT_EQ(console.lines().size(), static_cast<std::size_t>(calls));
}

TEST_F(ArmbandOnPty, CloseExitSendsSixDiscardsInputClosesAndKeepsConnected) {
  link.CONNECTED = true;
  peer.send("leftover");
  ASSERT_TRUE(wait_for_waiting(8));
  link.armband_close_exit();
  EXPECT_EQ(peer.received(5s, 1), "6");
  EXPECT_FALSE(link.port_is_open());
  EXPECT_TRUE(link.CONNECTED);
  EXPECT_THAT(console.lines(), ElementsAre("Disconnected"));
  // The same port object opens again, with nothing of the old input.
  link.s.open();
  EXPECT_EQ(link.s.in_waiting(), 0u);
}

TEST_F(ArmbandOnPty, CloseExitOfAVanishedArmbandStillClosesThePort) {
  peer.vanish();
  EXPECT_THROW(link.armband_close_exit(), PortError);
  EXPECT_FALSE(link.port_is_open());
  EXPECT_THAT(console.lines(), ElementsAre());
}

// Gives the test the port lock, so that it can line up operations behind it.
class ArmbandWithVisibleLock : public Armband {
 public:
  FairMutex& port_lock() { return port_mutex_; }
};

// Waits until `count` threads are queued for the lock.
bool wait_for_queue(const FairMutex& lock, std::uint64_t count) {
  const auto deadline = Clock::now() + 5s;
  while (lock.waiting() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A command from another thread takes the port only after the frame read queued before
// it, and the read's lines are written whole and in order once it lets the port go.
TEST(ArmbandPortLock, ACommandFromAnotherThreadRunsAfterTheReadQueuedBeforeIt) {
  testing::PtyPeer peer;
  ArmbandWithVisibleLock link;
  link.s.set_port(peer.path());
  link.s.open();
  console::Capture console;

  std::thread reader, commander;
  {
    std::lock_guard hold(link.port_lock());
    reader = std::thread([&] { link.armband_get_sample(); });
    ASSERT_TRUE(wait_for_queue(link.port_lock(), 1));
    commander = std::thread([&] { link.armband_end_transmission(); });
    ASSERT_TRUE(wait_for_queue(link.port_lock(), 2));
    // The frame arrives only once the command has queued: the read takes it whole.
    peer.send(numbered_frame(0));
    ASSERT_TRUE(testing::wait_for_waiting(link.s, frame_size));
  }
  reader.join();
  commander.join();

  // Had the command gone first, its drain would have eaten the frame.
  std::vector<std::string> read_lines = console.lines();
  std::erase(read_lines, "Transmission ended.");
  EXPECT_THAT(read_lines,
              ElementsAre("Bytes in waiting 1: 208", "Bytes in waiting 2: 0", "Data length: 208"));
  EXPECT_EQ(console.lines().size(), 4u);
  EXPECT_EQ(peer.received(5s, 1), "3");
}

}  // namespace
}  // namespace vemora
