#include "core/model/train_svm.h"

#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/model/live_window.h"
#include "core/model/model_errors.h"
#include "core/text.h"

namespace vemora {
namespace {

void report_failure(std::string_view reason) {
  console::print("Training failed: {}; the model was not changed", reason);
}

// The quoted names of the columns at `indices`, in column order.
std::string column_names(const std::set<std::size_t>& indices) {
  ColumnList names;
  for (const std::size_t c : indices) names.push_back(header[c]);
  return text::quoted_list(names);
}

std::size_t window_total(const OrderedMap<RmsTable>& cut_rms) {
  std::size_t total = 0;
  for (const auto& [gesture, table] : cut_rms) total += table.size();
  return total;
}

// Appends the chosen columns of every window of `table` to `training`. A window with a
// value that is not a finite number (an IMU float that decoded to NaN or an infinity
// makes its column's RMS non-finite) is left out here, with one console line for the
// gesture: libsvm would take it without complaint and fit garbage, and refusing the
// whole training for one bad sample would lose the operator's recording. The columns
// that held such values are added to `non_finite_columns`.
void stack_gesture(const std::string& gesture, const RmsTable& table,
                   const std::vector<std::size_t>& columns, Training& training,
                   std::set<std::size_t>& non_finite_columns) {
  if (table.classes.size() != table.size()) {
    throw std::invalid_argument("the windows of " + gesture + " have no class numbers");
  }
  std::size_t left_out = 0;
  std::set<std::size_t> bad_columns;
  for (std::size_t w = 0; w < table.size(); ++w) {
    bool finite = true;
    for (const std::size_t c : columns) {
      if (!std::isfinite(table.values[w][c])) {
        finite = false;
        bad_columns.insert(c);
      }
    }
    if (!finite) {
      ++left_out;
      continue;
    }
    for (const std::size_t c : columns) training.svm_data.values.push_back(table.values[w][c]);
    training.labels.push_back(table.classes[w]);
  }
  if (left_out > 0) {
    console::print("Left out {} windows of '{}' holding values that are not finite numbers in {}",
                   left_out, gesture, column_names(bad_columns));
    non_finite_columns.insert(bad_columns.begin(), bad_columns.end());
  }
}

// Why no window is left to train on: there were none (recordings too short to cut one),
// or every one held a value that is not a finite number.
std::string no_windows_reason(std::size_t windows, const std::set<std::size_t>& non_finite) {
  if (windows == 0) {
    return "there are no windows to train on (a gesture needs at least 127 recorded rows for "
           "one window)";
  }
  return fmt::format("all {} windows held values that are not finite numbers in {}", windows,
                     column_names(non_finite));
}

// The gestures that kept at least one window, in stacking order.
std::vector<std::string> gestures_with_windows(const OrderedMap<RmsTable>& cut_rms,
                                               const std::vector<int>& labels) {
  const std::set<int> present(labels.begin(), labels.end());
  std::vector<std::string> names;
  for (const auto& [gesture, table] : cut_rms) {
    if (!table.classes.empty() && present.contains(table.classes.front())) {
      names.push_back(gesture);
    }
  }
  return names;
}

}  // namespace

std::optional<Training> train_svm(const std::array<bool, 5>& ticked,
                                  const OrderedMap<RmsTable>& cut_rms) {
  Training training;
  training.chosen_data_header = chosen_columns(ticked);
  if (training.chosen_data_header.empty()) {
    report_failure("no channel group is chosen");
    return std::nullopt;
  }
  console::line(text::quoted_list(training.chosen_data_header));

  const std::vector<std::size_t> columns = column_indices(training.chosen_data_header);
  training.svm_data.columns = training.chosen_data_header;
  const std::size_t windows = window_total(cut_rms);
  training.svm_data.values.reserve(windows * columns.size());
  training.labels.reserve(windows);
  std::set<std::size_t> non_finite_columns;
  for (const auto& [gesture, table] : cut_rms) {
    stack_gesture(gesture, table, columns, training, non_finite_columns);
  }

  if (training.labels.empty()) {
    report_failure(no_windows_reason(windows, non_finite_columns));
    return std::nullopt;
  }
  const std::vector<std::string> trained_gestures = gestures_with_windows(cut_rms, training.labels);
  if (trained_gestures.size() < 2) {
    report_failure(fmt::format("only {} has windows, at least two gestures need them",
                               text::quoted_list(trained_gestures)));
    return std::nullopt;
  }
  try {
    training.pipeline.fit(training.svm_data, training.labels);
  } catch (const TrainingError& fault) {
    report_failure(fault.what());
    return std::nullopt;
  }
  console::line("Support Vector Machine is trained");
  return training;
}

}  // namespace vemora
