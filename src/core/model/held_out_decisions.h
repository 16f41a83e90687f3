#pragma once
// What the cross-validation's held-out decisions tell an operator about the live
// post-processing (control_settings.h): how the rejection threshold trades rejected
// windows for errors, and how each vote length steadies the decisions.
//
// The input is the held-out windows as blocks: one block is one gesture's contiguous
// stretch of windows that one fold tested (blocked_folds.h), in time order, each window
// with its true class and the fold's classification of it. A live test sees a gesture as
// such a stretch, so the vote runs over each block on its own, restarted at each.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/model/classification.h"

namespace vemora {

struct HeldOutWindow {
  int truth = 0;
  Classification answer;
};
using HeldOutBlock = std::vector<HeldOutWindow>;

// One threshold of the rejection curve. A window is rejected when its confidence is
// below the threshold or not a number, as the live filter rejects it.
//   rejection_rate = rejected windows / all windows
//   error_rate     = accepted windows of a wrong class / accepted windows; nothing when
//                    every window was rejected (no error rate is defined then)
struct ThresholdPoint {
  double threshold = 0.0;
  double rejection_rate = 0.0;
  std::optional<double> error_rate;

  bool operator==(const ThresholdPoint&) const = default;
};

// One vote length, without rejection, over the blocks:
//   instability = changes of output / outputs that follow another, summed over blocks
//                 (instability.h); with length 1 it is that of the plain decisions
//   accuracy    = outputs of the true class / all windows
struct VotePoint {
  std::size_t vote_length = 1;
  double instability = 0.0;
  double accuracy = 0.0;

  bool operator==(const VotePoint&) const = default;
};

// The thresholds the report's curve is drawn at: -1 to 2 in steps of 0.25, which holds
// every offered rejection threshold.
std::vector<double> report_thresholds();

// The curve at each of `thresholds`, in their order. No windows give rejection rate 0
// and no error rate.
std::vector<ThresholdPoint> rejection_curve(std::span<const HeldOutBlock> blocks,
                                            std::span<const double> thresholds);

// The figures for each of `vote_lengths`, in their order (0 is taken as 1).
std::vector<VotePoint> vote_figures(std::span<const HeldOutBlock> blocks,
                                    std::span<const std::size_t> vote_lengths);

}  // namespace vemora
