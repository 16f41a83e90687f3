#pragma once
// Saved raw recordings turned back into the armband frames they were decoded from, for
// the simulator to stream again.
//
// The way back is exact or refused. An FSR value must be the volts of one byte exactly
// as the program computes them (byte * 3.3 / 255), so the byte is found again; an IMU
// value must be a single-precision float widened to double, so the float is found
// again (-0 and subnormals included; a NaN, whose payload the file does not keep,
// becomes the float quiet NaN). The 20 rows of a frame share their IMU values, so a
// file must hold whole frames of 20 rows with one set of IMU values each. The time
// stamps are not sent; they only pace the replay, gap by gap: a gap between two frames
// that runs backwards (the recording host's clock set back) counts as none, and one
// longer than `longest_replayed_gap_seconds` (a clock set ahead, or an absurd stamp)
// counts as that long, so a replay never pauses for hours and its offsets stay far
// inside what a clock's duration holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/armband/sample_row.h"
#include "sim/frame_synthesizer.h"

namespace vemora::sim {

// The longest pause a replay keeps between two frames: longer than any silence of a
// link that still counts as one stream, far shorter than a clock step.
inline constexpr double longest_replayed_gap_seconds = 10.0;

// One saved file's frames and, for each, the seconds from the file's first row to the
// frame's first row as the replay paces them (never decreasing).
struct ReplayFile {
  std::string path;
  std::vector<FrameBytes> frames;
  std::vector<double> offsets;
};

struct ReplayRecording {
  std::vector<ReplayFile> files;
};

// The byte whose volts are exactly `volts`, or nothing.
std::optional<std::uint8_t> fsr_byte_of(double volts);
// The float that widens exactly to `value` (any NaN gives the quiet NaN), or nothing.
std::optional<float> imu_float_of(double value);

// The frames of one file's rows. Throws SessionReadError "PATH line N: FAULT" (a row's
// line is its index + 2, after the header) for a value no frame can carry, a count of
// rows that is not whole frames, IMU values that differ within a frame, or a time
// stamp that is not a finite number.
ReplayFile replay_file_from_rows(const std::string& path, const SampleRows& rows);

// Reads (raw_csv_reader.h) and converts every file, in the order given. Throws
// SessionReadError for the first file that cannot be replayed.
ReplayRecording load_replay(const std::vector<std::string>& paths);

}  // namespace vemora::sim
