/*
 * Derives accuracy, recall and precision from a report's confusion matrix and formats them as
 * lines of text. In count(i, j), i is the true gesture and j the predicted one, so recall divides
 * by a row sum and precision by a column sum. Nothing is cached: each figure is summed again from
 * the counts.
 */
#include "core/model/model_report.h"

#include <fmt/format.h>

#include "core/text.h"

namespace vemora {

std::size_t ModelReport::windows(std::size_t i) const {
  std::size_t sum = 0;
  for (std::size_t j = 0; j < class_count(); ++j) sum += count(i, j);
  return sum;
}

std::size_t ModelReport::predicted_as(std::size_t j) const {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < class_count(); ++i) sum += count(i, j);
  return sum;
}

std::size_t ModelReport::total() const {
  std::size_t sum = 0;
  for (const std::size_t n : confusion) sum += n;
  return sum;
}

double ModelReport::accuracy() const {
  std::size_t right = 0;
  for (std::size_t i = 0; i < class_count(); ++i) right += count(i, i);
  const std::size_t all = total();
  // The counts [[8, 2], [1, 9]] give (8 + 9) / 20 = 0.85; without windows the result is 0 instead
  // of 0/0.
  return all == 0 ? 0.0 : static_cast<double>(right) / static_cast<double>(all);
}

double ModelReport::recall(std::size_t i) const {
  const std::size_t n = windows(i);
  // A gesture without windows also gives 0, so report_lines prints the window count beside it.
  return n == 0 ? 0.0 : static_cast<double>(count(i, i)) / static_cast<double>(n);
}

std::optional<double> ModelReport::precision(std::size_t j) const {
  const std::size_t n = predicted_as(j);
  // An empty result keeps "never predicted" apart from a precision of 0, where every prediction of
  // the class was wrong.
  if (n == 0) return std::nullopt;
  return static_cast<double>(count(j, j)) / static_cast<double>(n);
}

// Takes a fraction, not a percentage: 0.8547 becomes "85.5 %".
std::string percent(double share) { return fmt::format("{:.1f} %", 100.0 * share); }

std::vector<std::string> report_lines(const ModelReport& report) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Cross-validated accuracy: {} ({} folds)", percent(report.accuracy()),
                              report.folds));
  for (std::size_t i = 0; i < report.class_count(); ++i) {
    const std::optional<double> precision = report.precision(i);
    lines.push_back(fmt::format(
        "'{}': recall {}, precision {} ({} windows)", report.gestures[i], percent(report.recall(i)),
        precision ? percent(*precision) : "none (never predicted)", report.windows(i)));
  }
  lines.push_back(fmt::format("Confusion matrix (rows: true gesture, columns: predicted): {}",
                              text::quoted_list(report.gestures)));
  for (std::size_t i = 0; i < report.class_count(); ++i) {
    std::vector<std::string> counts;
    for (std::size_t j = 0; j < report.class_count(); ++j) {
      counts.push_back(std::to_string(report.count(i, j)));
    }
    lines.push_back(fmt::format("'{}': [{}]", report.gestures[i], fmt::join(counts, ", ")));
  }
  return lines;
}

}  // namespace vemora
