/*
 * Measures how a model carries over to a recording session it was not trained on. For each session
 * in turn, hold_out pools and trains on the others, prepares the left-out session as a training
 * set of its own, and counts the windows whose predicted gesture name matches. A session that
 * gives no figure carries its reason in why_not and drops out of the mean, without stopping the
 * remaining sessions.
 */
#include "core/model/leave_one_session_out.h"

#include <map>
#include <stdexcept>
#include <string>

#include "core/model/live_window.h"
#include "core/model/recorded_training.h"
#include "core/session/pooled_recordings.h"

namespace vemora {
namespace {

std::vector<OrderedMap<SampleRows>> all_but(const std::vector<OrderedMap<SampleRows>>& sessions,
                                            std::size_t left_out) {
  std::vector<OrderedMap<SampleRows>> others;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (i != left_out) others.push_back(sessions[i]);
  }
  return others;
}

// Counts the held-out windows the model names right. A window with a value that is not
// finite is left out, as the training leaves it out.
void score_windows(const Training& training, const std::map<int, std::string>& gestures,
                   const OrderedMap<RmsTable>& held_out, HeldOutSession& result) {
  // The values must be gathered in the order of the training's own header, since the pipeline
  // tells features apart by position alone.
  const std::vector<std::size_t> columns = column_indices(training.chosen_data_header);
  std::vector<double> features(columns.size());
  for (const auto& [gesture, table] : held_out) {
    for (const SampleRow& window : table.values) {
      for (std::size_t c = 0; c < columns.size(); ++c) features[c] = window[columns[c]];
      const std::optional<int> predicted = training.pipeline.predict(features);
      if (!predicted) continue;
      ++result.windows;
      // Class numbers belong to the training on the other sessions, so the number is turned into a
      // name before it is compared with the held-out gesture.
      const auto named = gestures.find(*predicted);
      if (named != gestures.end() && named->second == gesture) ++result.correct;
    }
  }
}

HeldOutSession hold_out(const std::vector<OrderedMap<SampleRows>>& sessions, std::size_t i,
                        const std::array<bool, 5>& ticked) {
  HeldOutSession result;
  const std::optional<RecordedTraining> others =
      train_on_recordings(pool_recordings(all_but(sessions, i)), ticked);
  if (!others) {
    result.why_not = "the training on the other sessions failed";
    return result;
  }
  const TrainingSet held_out = prepare_training_set(sessions[i]);
  score_windows(others->training, others->set.classification_definition, held_out.cut_rms, result);
  if (result.windows == 0) result.why_not = "the session has no window to test";
  return result;
}

}  // namespace

std::optional<double> HeldOutSession::accuracy() const {
  // A reason in why_not outweighs the counts, and the test for zero windows also guards the
  // division.
  if (windows == 0 || !why_not.empty()) return std::nullopt;
  return static_cast<double>(correct) / static_cast<double>(windows);
}

std::optional<double> LeaveOneSessionOut::mean_accuracy() const {
  double sum = 0.0;
  std::size_t counted = 0;
  for (const HeldOutSession& session : sessions) {
    if (const auto share = session.accuracy()) {
      sum += *share;
      ++counted;
    }
  }
  if (counted == 0) return std::nullopt;
  // Each session weighs the same whatever its window count: 0.9 over 100 windows and 0.5 over 10
  // give 0.7.
  return sum / static_cast<double>(counted);
}

LeaveOneSessionOut leave_one_session_out(const std::vector<OrderedMap<SampleRows>>& sessions,
                                         const std::array<bool, 5>& ticked,
                                         const std::function<void(std::size_t)>& before_session) {
  if (sessions.size() < 2) {
    throw std::invalid_argument("leaving one session out needs at least two sessions");
  }
  LeaveOneSessionOut result;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (before_session) before_session(i);
    result.sessions.push_back(hold_out(sessions, i, ticked));
  }
  return result;
}

}  // namespace vemora
