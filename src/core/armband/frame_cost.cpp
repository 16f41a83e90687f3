#include "core/armband/frame_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/armband/frame_plausibility.h"

namespace vemora {

namespace {

// A step or change up to this many times its usual size is the signal's own.
constexpr double allowance_in_scales = 3.0;
// Before any frame was handed out, an FSR step of a few counts is taken as usual.
constexpr double first_fsr_step = 3.0;
// An FSR step below this is no scale: the bytes are whole numbers, and a sensor resting at
// an end of its range (most readings 0 or 255) steps rarely but by a few counts.
constexpr double smallest_fsr_scale = 1.5;
// An IMU value is no more exact than its float, and a sensor's resolution is far coarser
// than that: a change within this share of the value is never evidence.
constexpr double imu_relative_floor = 1e-3;
constexpr double imu_absolute_floor = 1e-6;
// Implausible floats come in frames: an IMU that glitches may fill a whole frame with
// them, so a frame's floats together cost at most this, three items.
constexpr double glitch_cost = 3 * FrameCost::item_cap;
// One implausible float from an armband that sent none so far is strong evidence: ln(0.8
// / 0.0003), two items.
constexpr double implausible_cap = 2 * FrameCost::item_cap;
// The steps from the previous frame's last sample to this frame's first cost together at
// most half an item: a hand that changes its grip between two frames moves every sensor
// at once, while bytes out of step show within the frame (every grid out of step puts
// float bytes into the FSR block).
constexpr double across_frames_cap = FrameCost::item_cap / 2;
// An IMU column's changes weigh once this many were seen: the first few say little about
// their usual size.
constexpr int imu_changes_before_use = 4;
// The first sizes seen are averaged alike: a first size that happened to be small must
// not hold the allowance down.
constexpr int settling_sizes = 16;
// A step or change beyond this many usual sizes is learnt as this many.
constexpr double outlier_in_usuals = 4.0;
// About four in five floats read from bytes out of step are implausible
// (frame_plausibility.h).
constexpr double out_of_step_implausible_share = 0.8;

double excess(double size, double scale) {
  const double over = size - allowance_in_scales * scale;
  return over <= 0.0 ? 0.0 : std::min(over / scale, FrameCost::item_cap);
}

// Zero is what an IMU sends for "no reading" as well: a change from or to it says
// nothing about the grid.
bool comparable(float before, float after) {
  return imu_float_plausible(before) && imu_float_plausible(after) && before != 0.0f &&
         after != 0.0f;
}

int step(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> previous,
         std::size_t at) {
  // Byte `at` of the FSR block against the same sensor one sample earlier, which for the
  // first sample is the previous frame's last.
  const int before =
      at >= fsr_count ? frame[at - fsr_count] : previous[imu_offset - fsr_count + at];
  return std::abs(int{frame[at]} - before);
}

}  // namespace

FrameCost::Parts FrameCost::of(std::span<const std::uint8_t> frame,
                               std::span<const std::uint8_t> previous) const {
  Parts parts;
  parts.implausible = implausible_imu_floats(frame);
  parts.floats = std::min(implausible_cost_ * static_cast<double>(parts.implausible), glitch_cost);
  if (!previous.empty()) {
    double across = 0.0;
    for (std::size_t at = 0; at < fsr_count; ++at)
      across += fsr_step_cost_[static_cast<std::size_t>(step(frame, previous, at))];
    parts.fsr += std::min(across, across_frames_cap);
  }
  for (std::size_t at = fsr_count; at < imu_offset; ++at)
    parts.fsr += fsr_step_cost_[static_cast<std::size_t>(step(frame, previous, at))];
  if (previous.empty()) return parts;
  for (std::size_t c = 0; c < imu_count; ++c) {
    if (!usual_imu_change_[c].learnt(imu_changes_before_use)) continue;
    const float before = imu_float_at(previous, c);
    const float after = imu_float_at(frame, c);
    if (!comparable(before, after)) continue;
    const double change = std::fabs(double{after} - double{before});
    parts.imu += excess(change, imu_change_scale(c, before, after));
  }
  return parts;
}

void FrameCost::learn(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> previous) {
  const double share =
      static_cast<double>(implausible_imu_floats(frame)) / static_cast<double>(imu_count);
  implausible_share_ += (share - implausible_share_) / 16.0;
  implausible_cost_ = implausible_share_ <= 0.0
                          ? implausible_cap
                          : std::clamp(std::log(out_of_step_implausible_share / implausible_share_),
                                       0.0, implausible_cap);
  // The root mean square step: a few large steps among many small ones set the scale.
  // Without a previous frame (the first of a stream) the steps within the frame tell.
  const std::size_t first = previous.empty() ? fsr_count : 0;
  double squares = 0.0;
  for (std::size_t at = first; at < imu_offset; ++at) {
    const double size = step(frame, previous, at);
    squares += size * size;
  }
  const double rms_step = std::sqrt(squares / static_cast<double>(imu_offset - first));
  usual_fsr_step_.add(rms_step);
  tabulate_fsr_steps();
  if (previous.empty()) return;
  for (std::size_t c = 0; c < imu_count; ++c) {
    const float before = imu_float_at(previous, c);
    const float after = imu_float_at(frame, c);
    if (!comparable(before, after)) continue;
    const double change = std::fabs(double{after} - double{before});
    usual_imu_change_[c].add(change * change);
  }
}

void FrameCost::reset() { *this = FrameCost{}; }

void FrameCost::Usual::add(double seen) {
  if (seen_ < settling_sizes) {
    ++seen_;
    value_ += (seen - value_) / seen_;
    return;
  }
  const double bounded = std::min(seen, outlier_in_usuals * value_);
  value_ += (bounded - value_) / (bounded > value_ ? 8.0 : 16.0);
}

std::array<double, 256> FrameCost::tabulated_fsr_steps() {
  std::array<double, 256> costs{};
  for (std::size_t size = 0; size < costs.size(); ++size)
    costs[size] = excess(static_cast<double>(size), std::max(first_fsr_step, smallest_fsr_scale));
  return costs;
}

void FrameCost::tabulate_fsr_steps() {
  const double scale = fsr_step_scale();
  for (std::size_t size = 0; size < fsr_step_cost_.size(); ++size)
    fsr_step_cost_[size] = excess(static_cast<double>(size), scale);
}

double FrameCost::fsr_step_scale() const {
  return std::max(usual_fsr_step_.learnt() ? usual_fsr_step_.value() : first_fsr_step,
                  smallest_fsr_scale);
}

double FrameCost::imu_change_scale(std::size_t column, float before, float after) const {
  const double level = (std::fabs(double{before}) + std::fabs(double{after})) / 2.0;
  return std::max({std::sqrt(usual_imu_change_[column].value()), imu_relative_floor * level,
                   imu_absolute_floor});
}

}  // namespace vemora
