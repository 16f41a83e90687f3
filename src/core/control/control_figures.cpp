/*
 * Tallies a live test window by window: add() counts the decision and feeds the judged and the
 * output sequence to separate instability counters, from which line() builds the summary.
 */
#include "core/control/control_figures.h"

#include <fmt/format.h>

#include "core/model/model_report.h"

namespace vemora {

void ControlFigures::add(const Decision& judged, const Decision& output) {
  ++decisions;
  // Tests for an absent decision, so class 0 is not taken for a rejection.
  if (!judged) ++rejected;
  before_vote.add(judged);
  after_vote.add(output);
}

double ControlFigures::rejected_share() const {
  return decisions == 0 ? 0.0 : static_cast<double>(rejected) / static_cast<double>(decisions);
}

std::string ControlFigures::line(const ControlSettings& settings) const {
  return fmt::format(
      "Control ({}): {} decisions, {} rejected, instability {} before the vote, {} after.",
      settings.description(), decisions, percent(rejected_share()), percent(before_vote.share()),
      percent(after_vote.share()));
}

}  // namespace vemora
