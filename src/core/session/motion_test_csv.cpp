/*
 * Writes a Motion Test as two tables in one CSV text, first the trials and then the summaries. The
 * two have different columns, so each gets its own header. Rates and accuracies are asked of the
 * result types, and this code just spells them.
 */
#include "core/session/motion_test_csv.h"

#include <optional>

namespace vemora {
namespace {

// Keeps a time that does not exist apart from a time of 0 seconds, which would be written "0.0".
void seconds_or_empty(CsvWriter& csv, const std::optional<double>& seconds) {
  if (seconds) {
    csv.number(*seconds);
  } else {
    csv.field("");
  }
}

void count(CsvWriter& csv, std::size_t value) { csv.whole_number(static_cast<long long>(value)); }

void write_trials(CsvWriter& csv, const std::vector<TrialResult>& trials) {
  csv.header({"trial", "gesture", "class", "selection_s", "completion_s", "completed", "decisions",
              "correct", "realtime_accuracy"});
  for (const TrialResult& trial : trials) {
    count(csv, trial.number);
    csv.field(trial.gesture);
    csv.whole_number(trial.gesture_class);
    seconds_or_empty(csv, trial.selection_seconds);
    seconds_or_empty(csv, trial.completion_seconds);
    csv.whole_number(trial.completed ? 1 : 0);
    count(csv, trial.decisions);
    count(csv, trial.correct);
    csv.number(trial.accuracy());
    csv.end_row();
  }
}

void write_summary_row(CsvWriter& csv, const MotionSummary& summary) {
  csv.field(summary.gesture);
  count(csv, summary.trials);
  count(csv, summary.completed);
  csv.number(summary.completion_rate());
  seconds_or_empty(csv, summary.mean_selection_seconds);
  seconds_or_empty(csv, summary.mean_completion_seconds);
  csv.number(summary.realtime_accuracy());
  csv.end_row();
}

}  // namespace

void write_motion_test(CsvWriter& csv, const MotionTestResult& result) {
  write_trials(csv, result.trials);
  // With no field begun, end_row() adds a bare line end.
  csv.end_row();  // the blank line between the sections
  csv.header({"gesture", "trials", "completed", "completion_rate", "mean_selection_s",
              "mean_completion_s", "realtime_accuracy"});
  for (const MotionSummary& gesture : result.per_gesture) write_summary_row(csv, gesture);
  // Shares the row form of the gestures, so its label is whatever result.overall.gesture holds.
  write_summary_row(csv, result.overall);
}

}  // namespace vemora
