#pragma once
// The figures of one live test's post-processing: how many windows were decided, the
// share rejected, and how unsteady the decisions were before the vote and after it.
#include <cstddef>
#include <string>

#include "core/control/control_settings.h"
#include "core/control/decision_filter.h"
#include "core/control/instability.h"

namespace vemora {

struct ControlFigures {
  std::size_t decisions = 0;
  std::size_t rejected = 0;
  Instability before_vote;  // the judged decisions (rejection applied)
  Instability after_vote;   // the outputs

  // One window: its judged decision and the filter's output.
  void add(const Decision& judged, const Decision& output);
  double rejected_share() const;

  // "Control (vote of 5, rejection below margin 0.5): 240 decisions, 12.5 % rejected,
  // instability 8.4 % before the vote, 1.3 % after."
  std::string line(const ControlSettings& settings) const;
};

}  // namespace vemora
