#pragma once
// How badly 208 bytes fit as the armband frame that follows another on one frame grid,
// in units of evidence that the stream aligner (stream_aligner.h) weighs grids by.
//
// A frame read in step tells three things about itself, and bytes read out of step
// break at least one of them:
// - its twelve IMU floats are plausible sensor values (frame_plausibility.h);
// - its FSR block is smooth: a force sensor read some 2,400 times a second changes by a
//   few counts from one sample to the next, also from the last sample of a frame to the
//   first of the next, while float bytes read as FSR bytes jump about (every grid out of
//   step puts between 1 and 48 float bytes into the FSR block);
// - its IMU values continue the previous frame's, column by column: they change slowly,
//   while a grid out of step puts values into the wrong columns or mixes their bytes.
// Each failure costs units of evidence, about the natural logarithm of how much likelier
// it is out of step than in step. An FSR step or an IMU change costs the part by which it
// exceeds three times its usual size (root mean square), in that usual size, capped at
// `item_cap`. An implausible float costs ln(0.8 / share), capped at two items, where 0.8
// is the share of implausible floats among bytes out of step and `share` the share the
// stream in step shows: the full two items while the armband sends sensor values only,
// less when it sends NaN or edge values now and then, since such a float is then weaker
// evidence; a frame's implausible floats together cost at most three items, since an IMU
// that glitches may fill a whole frame with them. A change from or to an exact zero (an
// IMU's "no reading") is no evidence. The usual sizes and the share are learnt from the
// frames the aligner handed out (the first frame of a stream sets the first FSR scale),
// so a noisy sensor or a lively IMU raises its own allowance, and uniformly random FSR
// bytes (no armband's, but tests use them) weigh next to nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/armband/frame.h"

namespace vemora {

class FrameCost {
 public:
  static constexpr double item_cap = 4.0;

  struct Parts {
    std::size_t implausible = 0;  // IMU floats no sensor gives
    double floats = 0.0;          // what they cost
    double fsr = 0.0;             // FSR steps beyond their usual size
    double imu = 0.0;             // IMU changes beyond their usual size
    double total() const { return floats + fsr + imu; }
  };

  // `frame`: 208 bytes; `previous`: the frame before it on the same grid (empty at the
  // start of a stream), whose last FSR sample and IMU values it should continue.
  Parts of(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> previous) const;

  // Learns the usual sizes from a frame handed out and the one before it (or, without
  // one, from the frame alone).
  void learn(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> previous);

  // Whether a frame was learnt from since the last reset.
  bool learnt() const { return usual_fsr_step_.learnt(); }

  // Forgets what was learnt (a new transmission).
  void reset();

 private:
  double fsr_step_scale() const;
  void tabulate_fsr_steps();
  double imu_change_scale(std::size_t column, float before, float after) const;

  // A usual size: the mean of the first sizes seen, then followed, quicker to a livelier
  // signal than back (an allowance set too tight would count the armband's own frames
  // against it), and moved little by a single outlier.
  class Usual {
   public:
    void add(double seen);
    // At least `sizes` seen.
    bool learnt(int sizes = 1) const { return seen_ >= sizes; }
    double value() const { return value_; }

   private:
    double value_ = 0.0;
    int seen_ = 0;
  };

  Usual usual_fsr_step_;  // root mean square step per sensor and sample
  // What an FSR step of each size costs at the current scale: a frame's 160 steps are
  // looked up, not divided, since a search weighs some 400 frames.
  std::array<double, 256> fsr_step_cost_ = tabulated_fsr_steps();
  static std::array<double, 256> tabulated_fsr_steps();
  std::array<Usual, imu_count> usual_imu_change_{};  // mean square change per column
  double implausible_share_ = 0.0;                   // of the IMU floats in step
  double implausible_cost_ = 2 * item_cap;
};

}  // namespace vemora
