/*
 * Writes a model report as a run of tables in one CSV text, each with its own header line and
 * number of columns. The tables follow one another without a blank line, so a reader has to
 * recognise a new one by its header. Their order is set in write_model_report, and the provenance
 * tables come last, when the report has them.
 */
#include "core/session/model_report_csv.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vemora {
namespace {

// Stands for a share that does not exist. The writer spells it "nan", which keeps the column
// numeric and distinct from a real 0.0.
constexpr double no_share = std::numeric_limits<double>::quiet_NaN();

void write_gestures(CsvWriter& csv, const ModelReport& report) {
  csv.header({"gesture", "class", "windows", "recall", "precision"});
  // One index picks the name, class number and figures, so gestures and classes must both hold
  // class_count() entries in the same order.
  for (std::size_t i = 0; i < report.class_count(); ++i) {
    csv.field(report.gestures[i]);
    csv.whole_number(report.classes[i]);
    csv.whole_number(static_cast<long long>(report.windows(i)));
    csv.number(report.recall(i));
    csv.number(report.precision(i).value_or(no_share));
    csv.end_row();
  }
}

void write_confusion(CsvWriter& csv, const ModelReport& report) {
  ColumnList matrix_header{"true/predicted"};
  // The columns take the gestures in the same order as the rows below, which puts the correct
  // predictions on the diagonal.
  matrix_header.insert(matrix_header.end(), report.gestures.begin(), report.gestures.end());
  csv.header(matrix_header);
  for (std::size_t i = 0; i < report.class_count(); ++i) {
    csv.field(report.gestures[i]);
    for (std::size_t j = 0; j < report.class_count(); ++j) {
      // i is the true class and j the predicted one: a count(0, 1) of 1 is one window of the first
      // gesture taken for the second.
      csv.whole_number(static_cast<long long>(report.count(i, j)));
    }
    csv.end_row();
  }
}

void write_threshold_curve(CsvWriter& csv, const ModelReport& report) {
  csv.header({"threshold", "rejection_rate", "error_rate"});
  for (const ThresholdPoint& point : report.threshold_curve) {
    csv.number(point.threshold);
    csv.number(point.rejection_rate);
    csv.number(point.error_rate.value_or(no_share));
    csv.end_row();
  }
}

void write_votes(CsvWriter& csv, const ModelReport& report) {
  csv.header({"vote", "instability", "accuracy"});
  for (const VotePoint& point : report.votes) {
    csv.whole_number(static_cast<long long>(point.vote_length));
    csv.number(point.instability);
    csv.number(point.accuracy);
    csv.end_row();
  }
}

void write_baseline(CsvWriter& csv, const ModelReport& report) {
  csv.header({"fold", "svm_accuracy", "lda_accuracy"});
  // Both lists are read with the same index, so the shorter one sets the limit: 5 and 4 folds give
  // 4 rows.
  const std::size_t folds = std::min(report.fold_accuracy.size(), report.lda_fold_accuracy.size());
  for (std::size_t f = 0; f < folds; ++f) {
    csv.whole_number(static_cast<long long>(f + 1));
    csv.number(report.fold_accuracy[f]);
    csv.number(report.lda_fold_accuracy[f]);
    csv.end_row();
  }
  // The closing row has text where the others have a fold number. Its accuracies come from the
  // report itself and are not averaged from the rows above.
  csv.field("all");
  csv.number(report.accuracy());
  csv.number(report.lda_accuracy);
  csv.end_row();
}

// What made the model: one row of its maker, groups, windows and folds, then the raw
// files it was trained on.
void write_provenance(CsvWriter& csv, const ModelReport& report, const ModelProvenance& made) {
  csv.header({"made_by", "groups", "window_length", "window_step", "folds"});
  csv.field(made.made_by);
  std::string groups;
  // The separator depends on what is already joined, so no blank leads: "FMG" and "GRAVITY" give
  // "FMG GRAVITY" in one field.
  for (const std::string& group : made.groups) groups += (groups.empty() ? "" : " ") + group;
  csv.field(groups);
  csv.whole_number(static_cast<long long>(made.window_length));
  csv.whole_number(static_cast<long long>(made.window_step));
  csv.whole_number(static_cast<long long>(report.folds));
  csv.end_row();
  // Starts a second table of four columns after the single five-column row; with no trained files
  // its header stands alone.
  csv.header({"stamp", "gesture", "rows", "sha256"});
  for (const TrainedFile& file : made.trained_on) {
    csv.field(file.stamp);
    csv.field(file.gesture);
    csv.whole_number(static_cast<long long>(file.rows));
    csv.field(file.sha256);
    csv.end_row();
  }
}

}  // namespace

void write_model_report(CsvWriter& csv, const ModelReport& report) {
  write_gestures(csv, report);
  write_confusion(csv, report);
  write_threshold_curve(csv, report);
  write_votes(csv, report);
  write_baseline(csv, report);
  if (report.provenance) write_provenance(csv, report, *report.provenance);
}

}  // namespace vemora
