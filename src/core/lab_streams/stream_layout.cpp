/*
 * Builds the channel descriptions and texts the outlets send, and works out when each row of a
 * read was sampled. PeriodEstimate fits a line through the reads' times over the running row
 * count, and row_stamps spreads a read's rows backwards at the period it gives. The estimate is
 * the only state kept here; the caller remembers the last stamp and passes it back in.
 */
#include "core/lab_streams/stream_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vemora::lab_streams {
namespace {

// The channel types the field's recorders read; units as docs/how-data-is-saved.md gives.
struct GroupKind {
  const ColumnList* columns;
  std::string_view unit;
  std::string_view type;
};

}  // namespace

// Values are matched to channels by position alone, so the groups must stay in the order of a
// row's columns, with the time column last.
std::vector<ChannelInfo> row_channels() {
  const std::array<GroupKind, 5> groups = {{
      {&header_fsr, "V", "FMG"},
      {&header_gravity, "m/s^2", "Gravity"},
      {&header_angular_velocity, "rad/s", "AngularVelocity"},
      {&header_linear_acceleration, "m/s^2", "LinearAcceleration"},
      {&header_euler_angle, "deg", "Orientation"},
  }};
  std::vector<ChannelInfo> channels;
  channels.reserve(column_count);
  for (const GroupKind& group : groups) {
    for (const std::string& column : *group.columns)
      channels.push_back({column, std::string(group.unit), std::string(group.type)});
  }
  // The host's wall clock when the frame was read, as the raw files have it.
  channels.push_back({header[t_column], "s", "Timestamp"});
  return channels;
}

std::vector<ChannelInfo> decision_channels() {
  return {{"class", "", "Class"},
          {"gesture", "", "Label"},
          {"confidence", "", "Margin"},
          {"decision", "", "Class"}};
}

std::array<std::string, decision_channel_count> decision_sample(
    const Classification& answer, std::string_view gesture,
    const std::optional<Decision>& post_processed) {
  std::string decision;
  // There are two levels of optional: an unset outer one leaves the text empty, a set outer one
  // around an unset decision gives "none".
  if (post_processed) decision = *post_processed ? fmt::format("{}", **post_processed) : "none";
  return {fmt::format("{}", answer.predicted), std::string(gesture),
          fmt::format("{}", answer.confidence), std::move(decision)};
}

std::string recording_started_marker(std::string_view gesture) {
  return fmt::format("Recording started: {}", gesture);
}

std::string recording_ended_marker(std::string_view gesture, std::size_t rows) {
  return fmt::format("Recording ended: {} ({} rows)", gesture, rows);
}

std::string gap_marker(double seconds) {
  return fmt::format("Link gap: no rows for {:.3f} s", seconds);
}

double PeriodEstimate::add(std::size_t rows, double read_at) {
  if (!first_read_) first_read_ = read_at;
  rows_ += double(rows);
  const double x = rows_;
  const double y = read_at - *first_read_;
  reads_ += 1.0;
  // dx uses the mean before this read, while the sums below multiply it by distances from the
  // updated means; the update is only right in this order. Reads of 20 rows at 0 and 0.020 s give
  // sum_xx_ 200 and sum_xy_ 0.2, a slope of 0.001 s.
  const double dx = x - mean_x_;
  mean_x_ += dx / reads_;
  mean_y_ += (y - mean_y_) / reads_;
  sum_xx_ += dx * (x - mean_x_);
  sum_xy_ += dx * (y - mean_y_);
  // A single read has no spread in x, so there is no slope yet. Written this way round, the test
  // also catches NaN.
  if (!(sum_xx_ > 0.0)) return sample_period;
  const double slope = sum_xy_ / sum_xx_;
  if (!std::isfinite(slope)) return sample_period;
  // Within reason: a stream that stalled at its start must not stretch every stamp.
  return std::clamp(slope, sample_period / 4.0, sample_period * 2.0);
}

std::vector<double> row_stamps(std::size_t count, double read_at, std::size_t frames_held,
                               std::optional<double> previous_last, double period) {
  std::vector<double> stamps(count);
  if (count == 0) return stamps;
  const double held = double(frames_held * samples_per_frame);
  // With one frame of 20 rows held, a read at 10.000 s and a period of 1 ms, 20 rows run from
  // 9.961 to 9.980.
  const double ideal = read_at - (held + double(count - 1)) * period;
  double first = ideal;
  // Had the previous read ended at 9.970, these rows would start at 9.9705 instead of 9.961, and
  // the whole read moves with them.
  if (previous_last) first = std::max(ideal, *previous_last + period / 2.0);
  for (std::size_t i = 0; i < count; ++i) stamps[i] = first + double(i) * period;
  return stamps;
}

}  // namespace vemora::lab_streams
