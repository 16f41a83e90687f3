#include "core/model/cross_validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "core/model/blocked_folds.h"
#include "core/model/gesture_pipeline.h"

namespace vemora {
namespace {

std::string gesture_name(const std::map<int, std::string>& gestures, int label) {
  const auto entry = gestures.find(label);
  return entry != gestures.end() ? entry->second : fmt::format("class {}", label);
}

std::string no_folds_reason(const FoldChoice& choice, const std::map<int, std::string>& gestures) {
  if (choice.classes < 2) return "the training holds windows of fewer than two gestures";
  return fmt::format(
      "'{}' has only {} windows, and judging the model needs at least 4 windows of every "
      "gesture (record it for longer)",
      gesture_name(gestures, choice.fewest_class), choice.fewest_windows);
}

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
  report.classes.assign(labels.begin(), labels.end());
  std::sort(report.classes.begin(), report.classes.end());
  report.classes.erase(std::unique(report.classes.begin(), report.classes.end()),
                       report.classes.end());
  for (const int label : report.classes) report.gestures.push_back(gesture_name(gestures, label));
  report.folds = folds;
  report.confusion.assign(report.classes.size() * report.classes.size(), 0);
  return report;
}

std::size_t class_position(const ModelReport& report, int label) {
  return static_cast<std::size_t>(
      std::lower_bound(report.classes.begin(), report.classes.end(), label) -
      report.classes.begin());
}

// Fits the pipeline on the fold's training rows and counts its answers for the test rows.
void run_fold(const FeatureTable& data, std::span<const int> labels, const FoldSplit& split,
              ModelReport& report) {
  std::vector<int> train_labels;
  for (const std::size_t r : split.train) train_labels.push_back(labels[r]);
  GesturePipeline pipeline;
  pipeline.fit(rows_of(data, split.train), train_labels);

  std::size_t right = 0;
  for (const std::size_t r : split.test) {
    const std::optional<int> predicted = pipeline.predict(data.row(r));
    // Training data holds finite numbers only; a window without an answer counts wrong.
    const int answer = predicted.value_or(0);
    const std::size_t truth = class_position(report, labels[r]);
    if (answer == labels[r]) ++right;
    const auto column = std::find(report.classes.begin(), report.classes.end(), answer);
    if (column != report.classes.end()) {
      ++report.confusion[truth * report.class_count() +
                         static_cast<std::size_t>(column - report.classes.begin())];
    }
  }
  report.fold_accuracy.push_back(static_cast<double>(right) /
                                 static_cast<double>(split.test.size()));
}

}  // namespace

CrossValidation cross_validate(const FeatureTable& data, std::span<const int> labels,
                               const std::map<int, std::string>& gestures, std::size_t wanted_folds,
                               const std::function<bool()>& cancelled) {
  CrossValidation result;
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
  const std::vector<std::size_t> fold_numbers = blocked_fold_numbers(labels, choice.folds);
  for (std::size_t fold = 0; fold < choice.folds; ++fold) {
    if (cancelled && cancelled()) {
      result.why_not = "the report was given up (a newer model or the window closing)";
      return result;
    }
    try {
      run_fold(data, labels, split_for_fold(labels, fold_numbers, fold), report);
    } catch (const std::exception& error) {
      result.why_not = fmt::format("fold {} of {} could not be fitted: {}", fold + 1, choice.folds,
                                   error.what());
      return result;
    }
  }
  result.report = std::move(report);
  return result;
}

}  // namespace vemora
