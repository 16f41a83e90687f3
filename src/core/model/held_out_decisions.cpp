/*
 * Replays held-out classifications, block by block, to get two sets of figures: how a rejection
 * threshold trades rejected windows for errors, and how a vote length changes accuracy and
 * steadiness. Both calculations run over the same blocks once for each setting asked for. The
 * curve only compares confidences, while the vote figures send the windows through the live
 * DecisionFilter and count its outputs with Instability. Nothing is kept between calls.
 */
#include "core/model/held_out_decisions.h"

#include <algorithm>

#include "core/control/control_settings.h"
#include "core/control/decision_filter.h"
#include "core/control/instability.h"

namespace vemora {
namespace {

constexpr double lowest_threshold = -1.0;
constexpr double threshold_step = 0.25;  // exact in binary: the grid has no rounding drift
constexpr std::size_t threshold_count = 13;

// Whether the grid holds `threshold` exactly.
constexpr bool on_grid(double threshold) {
  // The offset counted in steps must be whole: 0.5 gives (0.5 + 1) / 0.25 = 6 and is on the grid,
  // 0.6 gives 6.4 and is not. The range test comes first, so a negative count is never cast to an
  // unsigned type.
  const double steps = (threshold - lowest_threshold) / threshold_step;
  return steps >= 0 && steps < threshold_count &&
         steps == static_cast<double>(static_cast<std::size_t>(steps));
}

constexpr bool grid_holds_offered_thresholds() {
  for (const double offered : rejection_thresholds) {
    if (!on_grid(offered)) return false;
  }
  return true;
}
static_assert(grid_holds_offered_thresholds(),
              "the report's curve must show every rejection threshold a live test offers");

}  // namespace

std::vector<double> report_thresholds() {
  std::vector<double> thresholds;
  for (std::size_t i = 0; i < threshold_count; ++i) {
    thresholds.push_back(lowest_threshold + threshold_step * static_cast<double>(i));
  }
  return thresholds;
}

std::vector<ThresholdPoint> rejection_curve(std::span<const HeldOutBlock> blocks,
                                            std::span<const double> thresholds) {
  std::vector<ThresholdPoint> curve;
  for (const double threshold : thresholds) {
    std::size_t all = 0;
    std::size_t rejected = 0;
    std::size_t wrong = 0;
    for (const HeldOutBlock& block : blocks) {
      for (const HeldOutWindow& window : block) {
        ++all;
        // Written as the live filter has it: a confidence that is not a number fails.
        if (!(window.answer.confidence >= threshold)) {
          ++rejected;
        } else if (window.answer.predicted != window.truth) {
          ++wrong;
        }
      }
    }
    ThresholdPoint point{threshold, 0.0, std::nullopt};
    if (all > 0) point.rejection_rate = static_cast<double>(rejected) / static_cast<double>(all);
    if (all > rejected) {
      // Errors are shared out over accepted windows only: of 10 windows with 4 rejected and 3
      // wrong, the rejection rate is 0.4 and the error rate 3 / 6 = 0.5.
      point.error_rate = static_cast<double>(wrong) / static_cast<double>(all - rejected);
    }
    curve.push_back(point);
  }
  return curve;
}

std::vector<VotePoint> vote_figures(std::span<const HeldOutBlock> blocks,
                                    std::span<const std::size_t> vote_lengths) {
  std::vector<VotePoint> figures;
  for (const std::size_t length : vote_lengths) {
    const std::size_t vote_length = std::max<std::size_t>(length, 1);
    std::size_t all = 0;
    std::size_t right = 0;
    std::size_t followers = 0;
    std::size_t changes = 0;
    for (const HeldOutBlock& block : blocks) {
      // A new filter and counter for each block keep the votes of one gesture from reaching into
      // the next.
      DecisionFilter filter(ControlSettings{vote_length, std::nullopt});
      Instability instability;
      for (const HeldOutWindow& window : block) {
        const Decision output = filter.add(window.answer);
        instability.add(output);
        ++all;
        if (output == Decision{window.truth}) ++right;
      }
      followers += instability.followers();
      changes += instability.changes();
    }
    VotePoint point{vote_length, 0.0, 0.0};
    // A ratio of sums, so long blocks weigh more: 2 changes in 10 followers and 0 in 30 give 2 /
    // 40 = 0.05, not the mean 0.1.
    if (followers > 0)
      point.instability = static_cast<double>(changes) / static_cast<double>(followers);
    if (all > 0) point.accuracy = static_cast<double>(right) / static_cast<double>(all);
    figures.push_back(point);
  }
  return figures;
}

}  // namespace vemora
