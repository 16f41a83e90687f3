#pragma once
// Leave-one-session-out validation: how well a model trained on some recording sessions
// names the gestures of a session it never saw. Blocked cross-validation within one
// session flatters a model (the armband sits the same way in every fold); a new session
// (the band taken off and put on again, another day) is what the wearer meets.
//
// For each session in turn, a model is trained on all the others pooled
// (pool_recordings), exactly as Train Model would train on them (prepare_training_set,
// train_svm), and asked for the held-out session's training windows (the same cut and
// RMS windows). A window counts as right when the gesture the model names is the one it
// was recorded as, by name; windows of a gesture the others never recorded are all wrong.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/ordered_map.h"

namespace vemora {

struct HeldOutSession {
  std::size_t windows = 0;  // held-out windows with finite chosen values
  std::size_t correct = 0;
  std::string why_not;  // why there is no figure: the training on the others failed, no windows

  std::optional<double> accuracy() const;
};

struct LeaveOneSessionOut {
  std::vector<HeldOutSession> sessions;  // in the order given
  // The mean of the sessions' accuracies, over the sessions that have one.
  std::optional<double> mean_accuracy() const;
};

// `sessions` holds each session's recordings (gesture -> rows, first-recorded order).
// `ticked` chooses the channel groups as for train_svm. `before_session` is told the
// index of each session before its training. Never throws for bad data: the reason is in
// the session's why_not. Needs at least two sessions (std::invalid_argument otherwise).
LeaveOneSessionOut leave_one_session_out(
    const std::vector<OrderedMap<SampleRows>>& sessions, const std::array<bool, 5>& ticked,
    const std::function<void(std::size_t)>& before_session = {});

}  // namespace vemora
