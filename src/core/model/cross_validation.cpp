/*
 * Judges the gesture pipeline by fitting it anew for each fold and comparing its answers with the
 * true classes of the windows held out. cross_validate picks the fold count, prepares an empty
 * report and sends each split through run_fold, which adds to two accumulators: the report
 * (confusion matrix, accuracies per fold) and HeldOut (decisions and baseline answers). Figures
 * that need all folds are computed once after the loop. A report is handed over only when every
 * fold succeeded; otherwise the result carries just a reason.
 */
#include "core/model/cross_validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>

#include "core/control/control_settings.h"
#include "core/model/blocked_folds.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/held_out_decisions.h"
#include "core/model/linear_discriminant.h"

namespace vemora {
namespace {

// A class without an entry in the map still gets a readable name, for example "class 7" for label
// 7.
std::string gesture_name(const std::map<int, std::string>& gestures, int label) {
  const auto entry = gestures.find(label);
  return entry != gestures.end() ? entry->second : fmt::format("class {}", label);
}

// Meant for a choice whose fold count is 0. The class count is tested first because with no
// classes at all fewest_class is only its default and names nothing.
std::string no_folds_reason(const FoldChoice& choice, const std::map<int, std::string>& gestures) {
  if (choice.classes < 2) return "the training holds windows of fewer than two gestures";
  return fmt::format(
      "'{}' has only {} windows, and judging the model needs at least 4 windows of every "
      "gesture (record it for longer)",
      gesture_name(gestures, choice.fewest_class), choice.fewest_windows);
}

// Copies the chosen rows in the order given, so labels collected in the same order line up with
// them. The column names go along because the pipeline takes its feature count and names from the
// table.
FeatureTable rows_of(const FeatureTable& data, const std::vector<std::size_t>& rows) {
  FeatureTable part;
  part.columns = data.columns;
  part.values.reserve(rows.size() * data.columns.size());
  for (const std::size_t r : rows) {
    const auto row = data.row(r);
    part.values.insert(part.values.end(), row.begin(), row.end());
  }
  return part;
}

ModelReport empty_report(std::span<const int> labels, const std::map<int, std::string>& gestures,
                         std::size_t folds) {
  ModelReport report;
  // Sorted distinct labels fix the order of the matrix rows and columns; class_position depends on
  // the sorting for its binary search.
  report.classes.assign(labels.begin(), labels.end());
  std::sort(report.classes.begin(), report.classes.end());
  report.classes.erase(std::unique(report.classes.begin(), report.classes.end()),
                       report.classes.end());
  for (const int label : report.classes) report.gestures.push_back(gesture_name(gestures, label));
  report.folds = folds;
  report.confusion.assign(report.classes.size() * report.classes.size(), 0);
  return report;
}

// The label must be one of report.classes. For an absent one lower_bound gives the place of the
// next larger class, or one past the end, which is no valid row. With classes 1, 3, 7, label 3
// gives position 1.
std::size_t class_position(const ModelReport& report, int label) {
  return static_cast<std::size_t>(
      std::lower_bound(report.classes.begin(), report.classes.end(), label) -
      report.classes.begin());
}

// What the folds gather beyond the confusion matrix: the held-out decisions as blocks
// and the baseline's right answers.
struct HeldOut {
  // Blocks of different folds stay separate entries, because their decisions come from differently
  // fitted models.
  std::vector<HeldOutBlock> blocks;
  std::size_t lda_right = 0;
  std::size_t windows = 0;
};

// The rows standardised by the fold's own scaler, as the SVM sees them.
std::vector<double> standardised(const FeatureTable& data, const std::vector<std::size_t>& rows,
                                 const StandardScaler& scaler) {
  // The result is row-major with one value per column, and row i of it is rows[i] of the table.
  std::vector<double> values;
  values.reserve(rows.size() * data.columns.size());
  for (const std::size_t r : rows) {
    const auto row = data.row(r);
    for (std::size_t j = 0; j < row.size(); ++j) values.push_back(scaler.transform(j, row[j]));
  }
  return values;
}

// The fold's test rows (ascending, so in time order) cut into one block per gesture: a
// fold tests one contiguous stretch of each gesture's windows.
std::vector<HeldOutBlock> blocks_of(const std::vector<HeldOutWindow>& windows) {
  std::map<int, HeldOutBlock> by_class;
  // Grouping goes by the true class, not the predicted one, and appending keeps the order of the
  // windows within each gesture.
  for (const HeldOutWindow& window : windows) by_class[window.truth].push_back(window);
  std::vector<HeldOutBlock> blocks;
  for (auto& entry : by_class) blocks.push_back(std::move(entry.second));
  return blocks;
}

// The baseline fitted on the same training rows, standardised by the SVM's scaler;
// returns how many test rows it names right.
std::size_t lda_right_answers(const FeatureTable& data, std::span<const int> labels,
                              const FoldSplit& split, const std::vector<int>& train_labels,
                              const StandardScaler& scaler) {
  LinearDiscriminant lda;
  lda.fit(standardised(data, split.train, scaler), data.columns.size(), train_labels);
  // The test rows go through the scaler fitted on the training rows, so nothing about their own
  // spread reaches the baseline.
  const std::vector<double> test = standardised(data, split.test, scaler);
  const std::size_t k = data.columns.size();
  std::size_t right = 0;
  for (std::size_t i = 0; i < split.test.size(); ++i) {
    // A view of row i without copying: with k = 3, row 2 starts at value 6. The label is looked up
    // through split.test[i], since i counts test rows and not table rows.
    const std::span<const double> row(test.data() + i * k, k);
    if (lda.predict(row) == labels[split.test[i]]) ++right;
  }
  return right;
}

// Fits the pipeline on the fold's training rows and counts its answers for the test rows;
// keeps them as the fold's gesture blocks, and judges the baseline on the same split.
void run_fold(const FeatureTable& data, std::span<const int> labels, const FoldSplit& split,
              ModelReport& report, HeldOut& held_out) {
  // Collected in the order of split.train, the same order rows_of uses, so label i belongs to
  // training row i.
  std::vector<int> train_labels;
  for (const std::size_t r : split.train) train_labels.push_back(labels[r]);
  GesturePipeline pipeline;
  // A new pipeline for each fold keeps the scaler, gamma and support vectors free of what other
  // folds saw. A failure to fit leaves this function as an exception, which cross_validate turns
  // into a reason.
  pipeline.fit(rows_of(data, split.train), train_labels);

  std::size_t right = 0;
  std::vector<HeldOutWindow> windows;
  for (const std::size_t r : split.test) {
    // Training data holds finite numbers only; a window without an answer counts wrong
    // (class 0) and is never sure enough to pass a threshold.
    const Classification answer =
        pipeline.classify(data.row(r))
            .value_or(Classification{0, std::numeric_limits<double>::quiet_NaN()});
    windows.push_back({labels[r], answer});
    const std::size_t truth = class_position(report, labels[r]);
    if (answer.predicted == labels[r]) ++right;
    // Searched with std::find and not class_position, because a prediction may be a number outside
    // report.classes. Such an answer gets no cell, so a matrix row can add up to less than the
    // windows of its class.
    const auto column = std::find(report.classes.begin(), report.classes.end(), answer.predicted);
    if (column != report.classes.end()) {
      // Rows are true classes and columns predicted ones: with 4 classes, truth at position 2 and
      // prediction at position 1 count in cell 2 * 4 + 1 = 9.
      ++report.confusion[truth * report.class_count() +
                         static_cast<std::size_t>(column - report.classes.begin())];
    }
  }
  // Not zero for splits from cross_validate: choose_fold_count allows no more folds than the
  // smallest class has rows, so each fold tests at least one row.
  const auto test_count = static_cast<double>(split.test.size());
  report.fold_accuracy.push_back(static_cast<double>(right) / test_count);

  const std::size_t lda_right =
      lda_right_answers(data, labels, split, train_labels, pipeline.scaler());
  report.lda_fold_accuracy.push_back(static_cast<double>(lda_right) / test_count);
  held_out.lda_right += lda_right;
  held_out.windows += split.test.size();
  // The returned vector lives until the loop ends, so its blocks can be moved out instead of
  // copied.
  for (HeldOutBlock& block : blocks_of(windows)) held_out.blocks.push_back(std::move(block));
}

// The figures read from all folds' held-out decisions together.
void add_held_out_figures(const HeldOut& held_out, ModelReport& report) {
  report.threshold_curve = rejection_curve(held_out.blocks, report_thresholds());
  report.votes = vote_figures(held_out.blocks, vote_lengths);
  // Pooled over windows, not averaged over folds: 9 of 10 right and 3 of 6 right give 12 / 16 =
  // 0.75, while the mean of the two fold accuracies would be 0.7.
  report.lda_accuracy = held_out.windows == 0 ? 0.0
                                              : static_cast<double>(held_out.lda_right) /
                                                    static_cast<double>(held_out.windows);
}

}  // namespace

CrossValidation cross_validate(const FeatureTable& data, std::span<const int> labels,
                               const std::map<int, std::string>& gestures, std::size_t wanted_folds,
                               const std::function<bool()>& cancelled) {
  CrossValidation result;
  // The column test is needed on its own: a table without columns reports 0 rows, which would
  // match an empty list of labels.
  if (labels.size() != data.rows() || data.columns.empty()) {
    result.why_not = "the training data and its classes do not match";
    return result;
  }
  const FoldChoice choice = choose_fold_count(labels, wanted_folds);
  if (choice.folds == 0) {
    result.why_not = no_folds_reason(choice, gestures);
    return result;
  }
  ModelReport report = empty_report(labels, gestures, choice.folds);
  // Must use the same labels and fold count that choose_fold_count tried, or its promise that each
  // fold trains on every class no longer holds.
  const std::vector<std::size_t> fold_numbers = blocked_fold_numbers(labels, choice.folds);
  HeldOut held_out;
  for (std::size_t fold = 0; fold < choice.folds; ++fold) {
    // The first test skips an empty function, which would throw when called. A fold already
    // running is not interrupted, so a cancellation waits for it to finish.
    if (cancelled && cancelled()) {
      result.why_not = "the report was given up (a newer model or the window closing)";
      return result;
    }
    // By the time something throws, the fold may have added part of its figures to report and
    // held_out. Both are locals and are dropped with the return, so no partial report gets out.
    try {
      run_fold(data, labels, split_for_fold(labels, fold_numbers, fold), report, held_out);
    } catch (const std::exception& error) {
      result.why_not = fmt::format("fold {} of {} could not be fitted: {}", fold + 1, choice.folds,
                                   error.what());
      return result;
    }
  }
  // Runs after the last fold, since the curve, the votes and the pooled baseline accuracy read the
  // decisions of all folds.
  add_held_out_figures(held_out, report);
  result.report = std::move(report);
  return result;
}

}  // namespace vemora
