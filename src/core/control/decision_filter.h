#pragma once
// Post-processing of the live decisions (control_settings.h). Each window's
// classification is judged first: below the rejection threshold it becomes "no
// gesture". The output is then the majority of the last N judged decisions, "no
// gesture" being a candidate like any class; a tie keeps the previous output (the first
// window has no rival, so every tie has one). In the warm-up (fewer than N decisions so
// far) the vote runs over those there are.
#include <cstddef>
#include <deque>
#include <optional>

#include "core/model/classification.h"
#include "core/control/control_settings.h"

namespace vemora {

// A decision after post-processing: a class, or nothing when no gesture is decided (the
// picture stays, the robot holds still).
using Decision = std::optional<int>;

class DecisionFilter {
 public:
  explicit DecisionFilter(ControlSettings settings) : settings_(settings) {}

  // The output after this window.
  Decision add(const Classification& window);
  // This window's decision as judged, before the vote: nothing when it was rejected.
  Decision last_judged() const { return judged_.empty() ? Decision{} : judged_.back(); }

  const ControlSettings& settings() const { return settings_; }

 private:
  Decision vote() const;

  ControlSettings settings_;
  std::deque<Decision> judged_;  // the last vote_length judged decisions, oldest first
  std::optional<Decision> output_;  // the previous output, once there is one
};

}  // namespace vemora
