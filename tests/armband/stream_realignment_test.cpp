// Reading a simulated armband over its real pseudo-terminal while the link loses bytes,
// stalls in the middle of frames, or the frames carry odd values: what armband_get_sample
// hands out is checked against the bytes the simulator logged for every frame it sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/armband/armband.h"
#include "core/armband/frame.h"
#include "core/armband/link_figures.h"
#include "core/console.h"
#include "sim/armband_simulator.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using sim::ArmbandSimulator;
using sim::SimulatorOptions;
using Clock = std::chrono::steady_clock;

double no_clock() { return 0.0; }

// The rows of one frame without their time, compared bit for bit (NaN included).
using FrameValues = std::vector<std::uint64_t>;

FrameValues frame_values_of(const SampleRow* rows) {
  FrameValues values;
  for (std::size_t r = 0; r < samples_per_frame; ++r)
    for (std::size_t c = 0; c < t_column; ++c) {
      std::uint64_t bits;
      std::memcpy(&bits, &rows[r][c], sizeof bits);
      values.push_back(bits);
    }
  return values;
}

FrameValues frame_values_of(const std::string& frame) {
  const FrameRows rows = decode_frame(
      FrameBytes(reinterpret_cast<const std::uint8_t*>(frame.data()), frame_size), no_clock);
  return frame_values_of(rows.data());
}

// One run: start, read until `frames` frames were recorded, end. Counting what was read,
// not what the simulator sent, keeps the run's length apart from how fast the reading
// thread gets scheduled: the simulator waits for room in the terminal, so it is never
// more than the terminal's buffer ahead.
struct LinkRun {
  std::vector<FrameValues> recorded;  // in the order handed out
  std::vector<sim::FrameLogEntry> sent;
  std::vector<std::string> console;
  std::size_t bytes_read = 0;
  std::size_t calls = 0;
};

// `link` open at the simulator's port, its transmission started.
void start_streaming_link(Armband& link, const ArmbandSimulator& device) {
  link.s.set_port(device.port_path());
  link.s.open();
  link.armband_start_transmission();
}

// The values of each whole frame that `rows` hold, appended to `recorded`.
void append_frame_values(std::vector<FrameValues>& recorded, const SampleRows& rows) {
  for (std::size_t r = 0; r + samples_per_frame <= rows.size(); r += samples_per_frame)
    recorded.push_back(frame_values_of(&rows[r]));
}

LinkRun read_through_link(const SimulatorOptions& options, std::uint64_t frames) {
  ArmbandSimulator device(options);
  console::Capture console;
  Armband link;
  start_streaming_link(link, device);
  LinkRun run;
  const auto deadline = Clock::now() + 60s;
  const auto record = [&](const SampleRows& rows) {
    EXPECT_EQ(rows.size() % samples_per_frame, 0u);
    append_frame_values(run.recorded, rows);
  };
  while (run.recorded.size() < frames && Clock::now() < deadline) {
    record(link.armband_get_sample());
    ++run.calls;
  }
  record(link.armband_release_held_frames());
  link.armband_end_transmission();
  // The simulator logs a frame once its write returned, which the link may see first:
  // wait until the last frame recorded is in the log (the log is in sending order).
  const auto last_logged = [&] {
    const std::vector<sim::FrameLogEntry> log = device.frame_log();
    return run.recorded.empty() ||
           std::any_of(log.rbegin(), log.rend(), [&](const sim::FrameLogEntry& entry) {
             return entry.bytes.size() == frame_size &&
                    frame_values_of(entry.bytes) == run.recorded.back();
           });
  };
  const auto logged_by = Clock::now() + 5s;
  while (!last_logged() && Clock::now() < logged_by) std::this_thread::sleep_for(1ms);
  run.sent = device.frame_log();
  run.console = console.lines();
  for (const std::string& line : run.console)
    if (line.starts_with("Data length: ")) run.bytes_read += std::stoul(line.substr(13));
  return run;
}

// Where each recorded frame is among the whole frames sent (-1: none of them).
std::vector<long> positions_in_sent(const LinkRun& run) {
  std::vector<FrameValues> whole;
  std::vector<long> index_of_whole;
  for (std::size_t i = 0; i < run.sent.size(); ++i) {
    if (run.sent[i].bytes.size() != frame_size) continue;
    whole.push_back(frame_values_of(run.sent[i].bytes));
    index_of_whole.push_back(static_cast<long>(i));
  }
  std::vector<long> positions;
  for (const FrameValues& frame : run.recorded) {
    const auto found = std::find(whole.begin(), whole.end(), frame);
    positions.push_back(found == whole.end() ? -1 : index_of_whole[found - whole.begin()]);
  }
  return positions;
}

std::size_t count_lines(const LinkRun& run, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(run.console.begin(), run.console.end(),
                    [&](const auto& l) { return l.starts_with(prefix); }));
}

SimulatorOptions streaming(int gesture) {
  SimulatorOptions options;
  options.frames_per_second = sim::link_frames_per_second_limit;
  options.schedule = sim::GestureSchedule::fixed;
  options.first_gesture = gesture;
  return options;
}

class CutShortOnPty : public ::testing::TestWithParam<int> {};

TEST_P(CutShortOnPty, EverySeventhFrameCutTo100BytesRecordsNoMisalignedFrame) {
  SimulatorOptions options = streaming(GetParam());
  options.short_frame_every = 7;
  options.short_frame_length = 100;
  const LinkRun run = read_through_link(options, 160);

  const std::vector<long> positions = positions_in_sent(run);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(std::count(positions.begin(), positions.end(), -1), 0) << "misaligned frames recorded";
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());

  // Every whole frame sent up to the last one recorded was recorded.
  const long last = positions.back();
  std::size_t whole_sent = 0;
  std::size_t cuts = 0;
  for (long i = 0; i <= last; ++i) {
    const bool whole = run.sent[static_cast<std::size_t>(i)].bytes.size() == frame_size;
    whole_sent += whole;
    cuts += !whole;
  }
  EXPECT_GE(whole_sent, 150u);
  EXPECT_EQ(positions.size(), whole_sent);

  // One line per re-alignment, each naming the 100 bytes of the frame that was cut.
  const std::size_t realigned = count_lines(run, "Stream re-aligned: ");
  EXPECT_EQ(count_lines(run, "Stream re-aligned: 100 bytes dropped."), realigned);
  EXPECT_GE(realigned, cuts - 1);
  EXPECT_LE(realigned, cuts + 1);
  // Three lines per call still.
  EXPECT_EQ(count_lines(run, "Data length: "), run.calls);
  EXPECT_EQ(count_lines(run, "Bytes in waiting 1: "), run.calls);
}

INSTANTIATE_TEST_SUITE_P(Gestures, CutShortOnPty, ::testing::Values(0, 1, 2));

struct IntactPtyCase {
  const char* name;
  int nan_every;
  int edge_every;
};

void PrintTo(const IntactPtyCase& c, std::ostream* os) { *os << c.name; }

class IntactOnPty : public ::testing::TestWithParam<IntactPtyCase> {};

TEST_P(IntactOnPty, EveryFrameReadIsRecordedInOrder) {
  SimulatorOptions options = streaming(1);
  options.nan_every = GetParam().nan_every;
  options.nan_imu_index = 5;
  options.edge_every = GetParam().edge_every;
  const LinkRun run = read_through_link(options, 150);

  // Recorded: exactly the first frames sent, every whole frame read, none missing, none
  // out of order (the held ones handed out at the end).
  ASSERT_LE(run.recorded.size(), run.sent.size());
  for (std::size_t i = 0; i < run.recorded.size(); ++i)
    ASSERT_EQ(run.recorded[i], frame_values_of(run.sent[i].bytes)) << "frame " << i;
  EXPECT_EQ(run.recorded.size(), run.bytes_read / frame_size);
  EXPECT_GE(run.recorded.size(), 150u);
  EXPECT_EQ(count_lines(run, "Stream re-aligned: "), 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, IntactOnPty,
                         ::testing::Values(IntactPtyCase{"no_faults", 0, 0},
                                           IntactPtyCase{"nan_every_third", 3, 0},
                                           IntactPtyCase{"edge_values_every_other", 0, 2},
                                           IntactPtyCase{"edge_values_in_every_frame", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that reads until the simulator has gone (it vanishes after its last frame, once
// the host read everything), then hands out the held frames: every frame it sent is
// accounted for.
struct WholeRun {
  std::vector<FrameValues> recorded;
  std::vector<sim::FrameLogEntry> sent;
  LinkFigures figures;
  std::vector<std::string> console;
};

WholeRun read_until_gone(const SimulatorOptions& options) {
  ArmbandSimulator device(options);
  console::Capture console;
  Armband link;
  start_streaming_link(link, device);
  WholeRun run;
  const auto record = [&](const SampleRows& rows) { append_frame_values(run.recorded, rows); };
  const auto deadline = Clock::now() + 60s;
  try {
    while (Clock::now() < deadline) record(link.armband_get_sample());
    ADD_FAILURE() << "the simulator never went";
  } catch (const PortError&) {
  }
  record(link.armband_release_held_frames());
  EXPECT_THROW(link.armband_end_transmission(), PortError);
  run.figures = link.link_figures();
  run.sent = device.frame_log();
  run.console = console.lines();
  return run;
}

std::vector<FrameValues> sent_values(const WholeRun& run) {
  std::vector<FrameValues> values;
  for (const sim::FrameLogEntry& entry : run.sent) values.push_back(frame_values_of(entry.bytes));
  return values;
}

// Stalls after N bytes of a frame, N of every class: a multiple of 4 and odd, inside the
// FSR block and inside the IMU block, and at their border; the FSR levels span the
// armband's range, with those whose bytes read as plausible float exponents (0.78 V and
// 2.46 V). Each stall outlasts a read time-out, so a read comes back with part of a frame.
class MidFrameStallOnPty : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MidFrameStallOnPty, EveryFrameSentIsRecordedWholeAndInOrder) {
  const auto [after_bytes, level] = GetParam();
  SimulatorOptions options = streaming(0);
  options.fsr_level = level;
  options.mid_frame_stall_every = 4;
  options.mid_frame_stall_after_bytes = after_bytes;
  options.mid_frame_stall_for = 600ms;
  options.vanish_after_frames = 7;
  const WholeRun run = read_until_gone(options);

  ASSERT_EQ(run.sent.size(), 7u);
  EXPECT_EQ(run.recorded, sent_values(run));
  EXPECT_EQ(run.figures.frames, 7u);
  EXPECT_EQ(run.figures.bytes_dropped, 0u);
  EXPECT_THAT(run.console,
              ::testing::Not(::testing::Contains(::testing::StartsWith("Stream re-aligned"))));
}

INSTANTIATE_TEST_SUITE_P(OffsetsAndLevels, MidFrameStallOnPty,
                         ::testing::Combine(::testing::Values(4, 37, 100, 160, 181, 196),
                                            ::testing::Values(0, 60, 128, 190, 255)),
                         [](const auto& info) {
                           return "after_" + std::to_string(std::get<0>(info.param)) +
                                  "_bytes_level_" + std::to_string(std::get<1>(info.param));
                         });

// The link's figures: silences longer than a read time-out after which the stream went on
// are stalls, whether they fall between frames or within one; the silence the stream
// ends in (the simulator gone) is an outage.
struct FiguresCase {
  const char* name;
  int mid_frame_stall_every;
  int stall_after_frames;
  std::uint64_t stalls;
};

void PrintTo(const FiguresCase& c, std::ostream* os) { *os << c.name; }

class LinkFiguresOnPty : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(LinkFiguresOnPty, CountStallsAndTheOutageTheStreamEndsIn) {
  SimulatorOptions options = streaming(1);
  options.mid_frame_stall_every = GetParam().mid_frame_stall_every;
  options.mid_frame_stall_for = 1200ms;
  options.stall_after_frames = GetParam().stall_after_frames;
  options.stall_for = 1200ms;
  options.vanish_after_frames = 12;
  const WholeRun run = read_until_gone(options);

  EXPECT_EQ(run.recorded, sent_values(run));
  EXPECT_EQ(run.figures.frames, 12u);
  EXPECT_EQ(run.figures.bytes_dropped, 0u);
  EXPECT_EQ(run.figures.stalls, GetParam().stalls);
  if (GetParam().stalls > 0) {
    // Measured between the bytes around it: more than a read time-out, about 1.2 s.
    EXPECT_GT(run.figures.longest_stall_seconds, 0.5);
  }
  EXPECT_EQ(run.figures.outages, 1u);
  EXPECT_GT(run.figures.longest_outage_seconds, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkFiguresOnPty,
                         ::testing::Values(FiguresCase{"steady", 0, 0, 0},
                                           FiguresCase{"stall_within_frames_5_and_10", 5, 0, 2},
                                           FiguresCase{"stall_between_frames", 0, 6, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemora
