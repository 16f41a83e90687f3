// Replay: saved raw files turned back into the exact frames they were decoded from, and
// streamed by the simulator one file per start of transmission.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "core/session/csv_number.h"
#include "core/session/csv_tables.h"
#include "core/session/csv_writer.h"
#include "core/session/session_read_error.h"
#include "host_port.h"
#include "sim/armband_simulator.h"
#include "sim/command_line.h"
#include "sim/replay_recording.h"

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;

// A value as the file holds it: printed by Save Session, read back by the reader.
double through_file(double value) { return *csv::read_double(csv::format_double(value)); }

// Random frames as an armband sends them, and the rows the program decodes from them.
std::vector<FrameBytes> random_frames(std::size_t count, std::uint32_t seed) {
  // The fixed seed repeats the same frames on each run. Since each byte is drawn freely, the IMU
  // part can hold NaNs, infinities and denormals as well as ordinary floats.
  std::mt19937 random(seed);
  std::vector<FrameBytes> frames(count);
  for (auto& frame : frames) {
    for (auto& byte : frame) byte = static_cast<std::uint8_t>(random());
  }
  return frames;
}

SampleRows rows_decoded_from(const std::vector<FrameBytes>& frames) {
  SampleRows rows;
  for (const FrameBytes& frame : frames) {
    const FrameRows decoded_rows =
        decode_frame(std::span<const std::uint8_t, frame_size>(frame.data(), frame_size));
    for (SampleRow row : decoded_rows) {
      // Row n is stamped n ms after 1.7e9 s, counted across frames, so with 20 samples a frame,
      // frame f starts at 0.02 f seconds; row 45, in frame 2, gets 0.045.
      row[t_column] = 1.7e9 + 0.001 * static_cast<double>(rows.size());
      // Every cell, the time included, takes the trip through text, so the rows hold what a reader
      // of the file would get.
      for (double& value : row) value = through_file(value);
      rows.push_back(row);
    }
  }
  return rows;
}

// Tells 0.0 from -0.0, which == holds equal.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

TEST(ReplayValues, EveryFsrByteComesBackFromItsPrintedVolts) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(fsr_byte_of(through_file(fsr_volts(byte))), byte) << b;
  }
}

TEST(ReplayValues, ImuFloatsComeBackBitForBit) {
  std::vector<float> floats = edge_imu_values();
  floats.insert(floats.end(), {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(), 0.1f, 1e-40f,
                               std::numeric_limits<float>::lowest()});
  std::mt19937 random(11);
  for (int i = 0; i < 100000; ++i)
    floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  for (const float value : floats) {
    // A float widens to double exactly, so a refusal here can only come from printing, parsing or
    // imu_float_of.
    const std::optional<float> back = imu_float_of(through_file(static_cast<double>(value)));
    ASSERT_TRUE(back.has_value()) << value;
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(*back));  // the file keeps no NaN payload
    } else {
      EXPECT_TRUE(same_bits(*back, value)) << std::bit_cast<std::uint32_t>(value);
    }
  }
}

TEST(ReplayValues, ValuesNoFrameCanCarryAreRefused) {
  // The match has to be exact. 1.5 V on a scale of 255 steps to 3.3 V falls at step 115.9,
  // 3.3000000000000003 is the double just above full scale, and -0.0 is refused although it equals
  // 0.0.
  for (const double volts : {-0.0, 0.1, 3.3000000000000003, 4.0, 1.5, 2 * 3.3 / 255 + 1e-15,
                             std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(fsr_byte_of(volts).has_value()) << volts;
  }
  // 0.1 as a double is not the widened 0.1f that the test above accepts; 1e-50 and 5e-324 would
  // shrink to zero as floats, and 1e39 lies above the largest one, about 3.4e38.
  for (const double value : {0.1, 1e-50, 1e39, -1e300, 1.0000000000000002, 5e-324}) {
    EXPECT_FALSE(imu_float_of(value).has_value()) << value;
  }
}

TEST(ReplayFrames, RowsOfSavedFramesGiveTheFramesBack) {
  const std::vector<FrameBytes> frames = random_frames(50, 3);
  const ReplayFile file = replay_file_from_rows("f.csv", rows_decoded_from(frames));
  ASSERT_EQ(file.frames.size(), frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t i = 0; i < imu_offset; ++i) ASSERT_EQ(file.frames[f][i], frames[f][i]);
    for (std::size_t i = 0; i < imu_count; ++i) {
      const float sent = imu_float(frames[f], i);
      const float back = imu_float(file.frames[f], i);
      ASSERT_TRUE(std::isnan(sent) ? std::isnan(back) : same_bits(back, sent)) << f << " " << i;
    }
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 s apart, so the offsets cannot be exact;
    // 1e-6 leaves room for that step.
    EXPECT_NEAR(file.offsets[f], 0.02 * static_cast<double>(f), 1e-6);
  }
}

// The replay is paced gap by gap: a recording whose host clock was set back or ahead, or
// that holds absurd (finite) stamps, replays without a pause longer than the bound and
// without a pause that runs backwards.
TEST(ReplayFrames, ClockStepsAndAbsurdStampsDoNotStallTheReplay) {
  SampleRows rows = rows_decoded_from(random_frames(6, 9));
  const double stamps[] = {1.7e9,           1.7e9 + 0.02, 1.7e9 - 3600.0, 1.7e9 - 3600.0 + 0.02,
                           1.7e9 + 86400.0, 1e308};
  for (std::size_t f = 0; f < 6; ++f) {
    for (std::size_t s = 0; s < samples_per_frame; ++s)
      rows[f * samples_per_frame + s][t_column] = stamps[f];
  }
  const ReplayFile file = replay_file_from_rows("f.csv", rows);
  const double gap = longest_replayed_gap_seconds;
  // Traced gap by gap: 0.02 s is kept, the step back of an hour adds nothing, the next 0.02 s
  // gives 0.04, and the jumps forward, of 89999.98 s and to 1e308, each add only the bound.
  const double expected[] = {0.0, 0.02, 0.02, 0.04, 0.04 + gap, 0.04 + 2 * gap};
  ASSERT_EQ(file.offsets.size(), 6u);
  for (std::size_t f = 0; f < 6; ++f) EXPECT_NEAR(file.offsets[f], expected[f], 1e-6) << f;
}

TEST(ReplayFrames, RowsThatCannotHaveComeFromFramesAreRefusedWithTheirLine) {
  const SampleRows good = rows_decoded_from(random_frames(2, 5));
  // Spoils one cell in a copy, so each case has a single defect and `good` stays whole for the
  // next.
  const auto spoiled = [&](std::size_t row, std::size_t column, double value) {
    SampleRows rows = good;
    rows[row][column] = value;
    return rows;
  };
  const struct {
    const char* name;
    SampleRows rows;
    const char* message;
  } cases[] = {
      {"FSR volts of no byte", spoiled(3, 2, 1.0),
       "f.csv line 5: FSR_3 is 1, which is not the volts"},
      {"IMU value of no float", spoiled(20, 8, 0.1),
       "f.csv line 22: GRAVITY_X is 0.1, which is not a single"},
      {"IMU differs within a frame", spoiled(25, 19, 1e30), "f.csv line 27: EULER_ANGLE_Z differs"},
      {"time not finite", spoiled(20, t_column, std::numeric_limits<double>::infinity()),
       "f.csv line 22: t is not a finite time"},
      {"not whole frames", SampleRows(good.begin(), good.end() - 1),
       "f.csv: 39 rows are not whole frames"},
  };
  for (const auto& c : cases) {
    try {
      replay_file_from_rows("f.csv", c.rows);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const SessionReadError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, std::string(c.message).size()), c.message)
          << c.name << ": " << error.what();
    }
  }
}

TEST(ReplayCommandLine, TakesFilesUpToTheNextOptionAndKnowsWhoSetsThePace) {
  // The name "b c.csv" is one argument, so its space does not split it. With no --rate the
  // recorded times set the pace; the second command line gives a rate, which turns that off.
  const CommandLine paced = parse_command_line({"--replay", "a.csv", "b c.csv", "--seed", "2"});
  EXPECT_EQ(paced.replay_files, (std::vector<std::string>{"a.csv", "b c.csv"}));
  EXPECT_TRUE(paced.options.replay_paced_by_time);
  EXPECT_FALSE(paced.options.replay_cycle);

  const CommandLine rated =
      parse_command_line({"--rate", "100", "--replay=a.csv", "--replay-cycle"});
  EXPECT_EQ(rated.replay_files, (std::vector<std::string>{"a.csv"}));
  EXPECT_FALSE(rated.options.replay_paced_by_time);
  EXPECT_TRUE(rated.options.replay_cycle);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--replay"}, {"--replay", "--seed", "1"}, {"--replay-cycle"}}) {
    EXPECT_THROW(parse_command_line(bad), UsageError) << bad.front();
  }
}

// One file per start of transmission, in order; after the last one, nothing (or the
// first again when cycling).
TEST(ReplayStream, EachStartSendsTheNextFilesFramesExactly) {
  // Different lengths let the byte count alone tell which file was sent: 3 frames for a.csv, 2 for
  // b.csv.
  const std::vector<FrameBytes> first = random_frames(3, 7);
  const std::vector<FrameBytes> second = random_frames(2, 8);
  ReplayRecording recording;
  recording.files.push_back(replay_file_from_rows("a.csv", rows_decoded_from(first)));
  recording.files.push_back(replay_file_from_rows("b.csv", rows_decoded_from(second)));

  for (const bool cycle : {false, true}) {
    SimulatorOptions options;
    // Only the address goes into the options, so the recording is declared outside the loop and
    // outlives both simulators.
    options.replay = &recording;
    options.replay_cycle = cycle;
    options.replay_paced_by_time = false;
    // At 10 ms a frame, the 300 ms of quiet that ends stream_of is thirty frame times, so it marks
    // the end of a file rather than a gap between frames.
    options.frames_per_second = 100;
    ArmbandSimulator simulator(options);
    testing::HostPort host(simulator.port_path());
    const auto stream_of = [&] {
      host.write("2");
      const std::string bytes = host.read_until_quiet(300ms, 5000ms);
      // The file has run out by itself, but the stop is still sent so that the next "2" is a new
      // start of transmission.
      host.write("3");
      return bytes;
    };
    const auto joined = [](const std::vector<FrameBytes>& frames) {
      std::string bytes;
      for (const auto& frame : frames) bytes.append(frame.begin(), frame.end());
      return bytes;
    };
    // The FSR bytes are sent exactly (the IMU floats are checked in RowsOfSavedFrames...).
    const std::string a = stream_of();
    const std::string b = stream_of();
    const std::string after = stream_of();
    ASSERT_EQ(a.size(), first.size() * frame_size);
    ASSERT_EQ(b.size(), second.size() * frame_size);
    for (std::size_t f = 0; f < first.size(); ++f) {
      EXPECT_EQ(a.substr(f * frame_size, imu_offset),
                joined(first).substr(f * frame_size, imu_offset));
    }
    EXPECT_EQ(after.size(), cycle ? first.size() * frame_size : 0u) << "cycle " << cycle;
  }
}

}  // namespace
}  // namespace vemora::sim
