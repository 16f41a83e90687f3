/*
 * Turns each classification into a judged decision, keeps the latest ones in a sliding window and
 * takes the majority of that window as the output, which is remembered to settle later ties.
 */
#include "core/control/decision_filter.h"

#include <algorithm>
#include <vector>

namespace vemora {

Decision DecisionFilter::add(const Classification& window) {
  // A confidence that is not a number is never sure enough.
  const bool rejected =
      settings_.reject_below && !(window.confidence >= *settings_.reject_below);
  judged_.push_back(rejected ? Decision{} : Decision{window.predicted});
  while (judged_.size() > std::max<std::size_t>(settings_.vote_length, 1)) judged_.pop_front();
  // The vote must come before output_ is overwritten, since it reads the previous output.
  const Decision decided = vote();
  output_ = decided;
  return decided;
}

Decision DecisionFilter::vote() const {
  // Counts per distinct decision.
  std::size_t best_count = 0;
  std::size_t leaders = 0;
  Decision best;
  for (auto it = judged_.rbegin(); it != judged_.rend(); ++it) {
    if (std::find(judged_.rbegin(), it, *it) != it) continue;  // counted already
    const auto count = static_cast<std::size_t>(std::count(judged_.begin(), judged_.end(), *it));
    if (count > best_count) {
      best_count = count;
      best = *it;
      leaders = 1;
    } else if (count == best_count) {
      ++leaders;
    }
  }
  // With a vote of 3 and judged decisions 1, 2 and nothing, each has one vote, so the earlier
  // output 1 stays.
  if (leaders > 1 && output_) return *output_;
  return best;
}

}  // namespace vemora
