#pragma once
// A session's recordings as one BDF+ file, the format the field's viewers and toolboxes
// open, written through libbiosig.
//
// What the file holds:
//   - the 20 signal columns of the raw files as 20 channels, in the raw files' order. A
//     BDF label has 16 characters, so the longer IMU names are shortened (bdf_label):
//     ANGULAR_VELOCITY_X -> ANG_VELOCITY_X, LINEAR_ACCELERATION_X -> LIN_ACCEL_X; the
//     others keep their names. Units: FSR in V, gravity and linear acceleration in
//     "m s-2", Euler angles in "degree" (the coded units of ISO/IEEE 11073 that libbiosig
//     writes, the output graph's V, m/s^2 and deg), angular velocity in "rad/s" (no coded
//     unit exists: the label is put into the header field after libbiosig has written it).
//   - `t` is no channel: the first row's time gives the start (local time, whole
//     seconds), and the gestures are laid end to end, each gesture's rows in order, in
//     first-recorded order. BDF's records have a fixed length, so the gaps between two
//     recordings are left out rather than filled with made-up samples; the last record is
//     filled up with the last row.
//   - one annotation per gesture, its name, at its first sample, lasting its rows (in the
//     "BDF Annotations" channel, which libbiosig reads back as its event table).
//   - the sample rate as recorded (estimated_sample_rate), in 1-second records.
//   - each channel's physical range: the data's own minimum and maximum, widened by 1 % of
//     their span (a flat channel by 1 unit) and rounded outwards to a number that the
//     header's 8-character field holds exactly. The sensors' nominal ranges would waste
//     resolution (an IMU's full scale is far wider than a gesture's motion) and a file of
//     a few minutes is written at once, so the data's own range costs nothing: the
//     resolution is the range / (2^24 - 1).
//
// The file is written safely beside the target and put in place only under a name that
// no file holds (atomic_file.h, ExistingFile::keep): an existing file is never replaced.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/armband/sample_row.h"
#include "core/ordered_map.h"

namespace vemora {

// The export did not happen; what() names the file and the cause, ready for one console
// line. Nothing is left under the target's name.
class BdfExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BdfExportOptions {
  // Samples per second; nothing: estimated from the recordings' `t` columns.
  std::optional<unsigned> sample_rate;
};

// What an export wrote.
struct BdfExportSummary {
  std::size_t channels = 0;  // signal channels, the annotation channel not counted
  std::size_t gestures = 0;  // gestures with rows, one annotation each
  std::size_t samples = 0;   // per channel, without the filling of the last record
  unsigned sample_rate = 0;
  double seconds() const { return sample_rate ? double(samples) / sample_rate : 0.0; }
};

// Whether this build can write BDF+ files (libbiosig found at build time; the Windows
// build has none).
bool bdf_export_available();

// Writes `recordings` (gesture -> rows, in first-recorded order, as read_saved_session and
// the session store give them; gestures without rows are left out) to the new file
// `path`. Throws BdfExportError when there are no rows, when the rate cannot be
// estimated, when a value is not finite, when `path` exists or cannot be written.
BdfExportSummary export_bdf(const OrderedMap<SampleRows>& recordings,
                            const std::filesystem::path& path,
                            const BdfExportOptions& options = {});

// The armband's rows per second as recorded, rounded to whole samples per second. Rows
// come in frames of 20 that are time-stamped together when the frame is read, so a
// gesture's first and last stamps lie (frames - 1) frames apart: the rate is the sum over
// the gestures of (rows - 20) over the sum of (last t - first t). Gestures of a single
// frame tell nothing and are skipped. Throws BdfExportError when no gesture spans time.
unsigned estimated_sample_rate(const OrderedMap<SampleRows>& recordings);

// The 16-character BDF label of a column of `header` (FSR_1 .. EULER_ANGLE_Z).
std::string bdf_label(std::string_view column);

// "BDF+ exported to PATH: 20 channels, 3 gestures, 12.5 s".
std::string bdf_exported_line(const std::filesystem::path& path, const BdfExportSummary& summary);

}  // namespace vemora
