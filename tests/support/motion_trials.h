#pragma once
// A Motion Test trial's figures written in one line, for the tests of the summary, its
// file and its dialog.
#include <cstddef>
#include <optional>
#include <string>

#include "core/control/motion_test.h"

namespace vemora::testing {

// Completed exactly when it has a completion time.
inline TrialResult motion_trial(std::size_t number, int gesture_class, const std::string& gesture,
                                std::optional<double> selection, std::optional<double> completion,
                                std::size_t decisions, std::size_t correct) {
  TrialResult trial;
  trial.number = number;
  trial.gesture_class = gesture_class;
  trial.gesture = gesture;
  trial.selection_seconds = selection;
  trial.completion_seconds = completion;
  trial.completed = completion.has_value();
  trial.decisions = decisions;
  trial.correct = correct;
  return trial;
}

}  // namespace vemora::testing
