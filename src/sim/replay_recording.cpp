/*
 * Turns rows of doubles back into frame bytes, one file at a time. Each group of samples_per_frame
 * rows fills one frame: put_fsr() takes values from every row, put_imu() from the first row after
 * which it checks the others. Both go through inverse conversions that compare bit patterns, so a
 * value that would not decode to itself is refused with its path and line. Frames and offsets grow
 * together and share their indices.
 */
#include "sim/replay_recording.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "core/armband/frame.h"
#include "core/session/raw_csv_reader.h"
#include "core/session/session_read_error.h"

namespace vemora::sim {
namespace {

// fsr_volts rises with the byte, so the table is sorted and a value is found by search.
const std::array<double, 256>& volts_of_bytes() {
  // Filled on first use by fsr_volts itself, so the entries match decoded values bit for bit, with
  // no second formula to keep in step.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> volts{};
    for (int b = 0; b < 256; ++b)
      volts[static_cast<std::size_t>(b)] = fsr_volts(static_cast<std::uint8_t>(b));
    return volts;
  }();
  return table;
}

[[noreturn]] void fail(const std::string& path, std::size_t row, const std::string& fault) {
  throw SessionReadError(fmt::format("{} line {}: {}", path, row + 2, fault));
}

void put_fsr(FrameBytes& frame, const std::string& path, const SampleRows& rows,
             std::size_t first) {
  for (std::size_t s = 0; s < samples_per_frame; ++s) {
    for (std::size_t k = 0; k < fsr_count; ++k) {
      const double volts = rows[first + s][k];
      const std::optional<std::uint8_t> byte = fsr_byte_of(volts);
      if (!byte) {
        fail(path, first + s,
             fmt::format("{} is {}, which is not the volts of any FSR byte", header[k], volts));
      }
      // The bytes lie sample after sample: channel 1 of sample 2 goes to index 2 * fsr_count + 1.
      frame[fsr_count * s + k] = *byte;
    }
  }
}

void put_imu(FrameBytes& frame, const std::string& path, const SampleRows& rows,
             std::size_t first) {
  const SampleRow& head = rows[first];
  for (std::size_t i = 0; i < imu_count; ++i) {
    const double value = head[fsr_count + i];
    const std::optional<float> single = imu_float_of(value);
    if (!single) {
      fail(path, first,
           fmt::format("{} is {}, which is not a single-precision float", header[fsr_count + i],
                       value));
    }
    put_imu_float(frame, i, *single);
  }
  for (std::size_t s = 1; s < samples_per_frame; ++s) {
    for (std::size_t i = 0; i < imu_count; ++i) {
      const double a = head[fsr_count + i];
      const double b = rows[first + s][fsr_count + i];
      // Compared as bits, so 0.0 and -0.0 count as different; NaNs need their own test because
      // their payloads may differ.
      const bool same = std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
                        (std::isnan(a) && std::isnan(b));
      if (!same) {
        fail(path, first + s,
             fmt::format("{} differs from the first row of its frame (line {}): the 20 rows of "
                         "a frame share their IMU values",
                         header[fsr_count + i], first + 2));
      }
    }
  }
}

// The pause the replay keeps for a gap between two frames' time stamps (see the header).
// Two finite stamps can still be an infinite gap apart (1e308 - -1e308).
double paced_gap(double gap) {
  // Stamps 0, 0.2, 50 and 49 give gaps of 0.2, 49.8 and -1, kept as 0.2, 10 and 0, so the offsets
  // are 0, 0.2, 10.2 and 10.2.
  if (!(gap > 0.0)) return 0.0;
  return std::min(gap, longest_replayed_gap_seconds);
}

}  // namespace

std::optional<std::uint8_t> fsr_byte_of(double volts) {
  const auto& table = volts_of_bytes();
  // No entry compares less than a NaN, so the search stops at the first one and the bit test below
  // refuses it.
  const auto at = std::lower_bound(table.begin(), table.end(), volts);
  // Bits, not ==: -0.0 equals 0.0 but is no byte's volts.
  if (at == table.end() ||
      std::bit_cast<std::uint64_t>(*at) != std::bit_cast<std::uint64_t>(volts)) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(at - table.begin());
}

std::optional<float> imu_float_of(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (std::isinf(value)) return static_cast<float>(value);
  // Tested before the cast, since converting a finite double beyond the float range is undefined.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::nullopt;
  // 0.5 survives the round trip; the double 0.1 does not, because the nearest float widens to
  // about 0.1000000015.
  const auto single = static_cast<float>(value);
  if (std::bit_cast<std::uint64_t>(static_cast<double>(single)) !=
      std::bit_cast<std::uint64_t>(value)) {
    return std::nullopt;
  }
  return single;
}

ReplayFile replay_file_from_rows(const std::string& path, const SampleRows& rows) {
  // 45 rows leave 5 over and are refused; no rows at all pass and give a file without frames.
  if (rows.size() % samples_per_frame != 0) {
    throw SessionReadError(fmt::format(
        "{}: {} rows are not whole frames of {} rows, so they did not all come from frames", path,
        rows.size(), samples_per_frame));
  }
  ReplayFile file{path, {}, {}};
  file.frames.reserve(rows.size() / samples_per_frame);
  file.offsets.reserve(rows.size() / samples_per_frame);
  double offset = 0.0;
  for (std::size_t first = 0; first < rows.size(); first += samples_per_frame) {
    FrameBytes frame{};
    put_fsr(frame, path, rows, first);
    put_imu(frame, path, rows, first);
    file.frames.push_back(frame);

    const double t = rows[first][t_column];
    if (!std::isfinite(t)) fail(path, first, "t is not a finite time");
    // The earlier stamp is known to be finite: the previous pass would have thrown otherwise.
    if (first > 0) offset += paced_gap(t - rows[first - samples_per_frame][t_column]);
    file.offsets.push_back(offset);
  }
  return file;
}

ReplayRecording load_replay(const std::vector<std::string>& paths) {
  ReplayRecording recording;
  for (const std::string& path : paths) {
    recording.files.push_back(replay_file_from_rows(path, read_raw_csv(path)));
  }
  return recording;
}

}  // namespace vemora::sim
