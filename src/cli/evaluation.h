#pragma once
// What `vemora_cli evaluate` finds, and its three forms: the table on standard output,
// the CSV file and the JSON file. The CSV file is the model report's CSV
// (model_report_csv.h) and, with two or more sessions, one more section:
//
//   held_out_session,stamp,windows,correct,accuracy   one row per session, as given
//   rec/2026_12_16_1030_,2026_12_16_1030_,28,20,0.7142857142857143
//   mean,,,,0.71                                      the mean of the sessions' accuracies
//
// (an accuracy is "nan" for a session without one: the training on the others failed).
// The JSON file holds the same figures under the same names (evaluation_json).
#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/model/leave_one_session_out.h"
#include "core/model/model_report.h"
#include "core/session/csv_writer.h"

namespace vemora::cli {

struct Evaluation {
  std::array<bool, 5> ticked{};
  std::size_t windows = 0;  // the training's windows, each tested once by the folds
  ModelReport report;
  // With two or more sessions: each session held out in turn.
  std::vector<std::string> session_names;  // the SESSION arguments
  std::vector<std::string> session_stamps;
  std::optional<LeaveOneSessionOut> held_out;
};

void print_evaluation(std::ostream& out, const Evaluation& evaluation);
void write_evaluation_csv(CsvWriter& csv, const Evaluation& evaluation);
// {"groups": [...], "windows": N, "folds": F, "accuracy": a, "lda_accuracy": b,
//  "gestures": [{"gesture", "class", "windows", "recall", "precision"}],
//  "confusion": [[row of the true gesture: counts per predicted gesture]],
//  "fold_accuracy": [...], "lda_fold_accuracy": [...],
//  "threshold_curve": [{"threshold", "rejection_rate", "error_rate"}],
//  "votes": [{"vote", "instability", "accuracy"}],
//  "leave_one_session_out": {"sessions": [{"session", "stamp", "windows", "correct",
//  "accuracy"}], "mean_accuracy"}   (only with two or more sessions),
//  "made": {"made_by", "groups", "window_length", "window_step",
//  "trained_on": [{"stamp", "gesture", "rows", "sha256"}]}}   (what made the model judged)
// A share that does not exist (a precision with nothing predicted) is null.
std::string evaluation_json(const Evaluation& evaluation);

}  // namespace vemora::cli
