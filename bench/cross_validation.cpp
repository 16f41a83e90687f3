// The model report's cross-validation on the benchmark set (model_bench_data.h): the
// blocked folds, each fold's accuracy and the confusion matrix, and the wall time.
//
//   bench_cross_validation [--classes C] [--windows W] [--spread S] [--write-csv PATH]
//
// Defaults: 8 gestures of 1500 windows, noise 0.12 of each feature's magnitude (the
// clouds touch); a larger spread makes them overlap, so that the folds hold errors.
// --write-csv also writes the set (feature names, then `class`). One "fold N: right of
// tested" line per fold, so that another implementation of the same blocked folds
// (bench/cross_validation_agreement.py) can be compared fold by fold.
#include "core/model/cross_validation.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/model/blocked_folds.h"
#include "model_bench_data.h"

int main(int argc, char** argv) {
  int classes = 8;
  std::size_t windows = 1500;
  double spread = 0.12;
  std::string csv_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--classes") {
      classes = std::atoi(argv[i + 1]);
    } else if (option == "--windows") {
      windows = static_cast<std::size_t>(std::atol(argv[i + 1]));
    } else if (option == "--spread") {
      spread = std::atof(argv[i + 1]);
    } else if (option == "--write-csv") {
      csv_path = argv[i + 1];
    } else {
      fmt::print(stderr, "usage: {} [--classes C] [--windows W] [--spread S] [--write-csv PATH]\n",
                 argv[0]);
      return 2;
    }
  }
  const vemora::bench::BenchSet set =
      vemora::bench::make_bench_set(classes, windows, 20240611, spread);
  if (!csv_path.empty()) {
    std::ofstream out(csv_path);
    vemora::bench::write_csv(set, out);
  }
  std::map<int, std::string> names;
  for (int c = 1; c <= classes; ++c) names[c] = fmt::format("gesture {}", c);

  const auto started = std::chrono::steady_clock::now();
  const vemora::CrossValidation result = vemora::cross_validate(set.data, set.labels, names);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result.report) {
    fmt::print(stderr, "no report: {}\n", result.why_not);
    return 1;
  }
  const vemora::ModelReport& report = *result.report;
  const auto folds = vemora::blocked_fold_numbers(set.labels, report.folds);
  for (std::size_t f = 0; f < report.folds; ++f) {
    const auto split = vemora::split_for_fold(set.labels, folds, f);
    const auto tested = split.test.size();
    const auto right = static_cast<std::size_t>(report.fold_accuracy[f] * tested + 0.5);
    fmt::print("fold {}: {} of {} (trained on {})\n", f + 1, right, tested, split.train.size());
  }
  for (const std::string& line : vemora::report_lines(report)) fmt::print("{}\n", line);
  fmt::print("seconds: {:.2f}\n", seconds);
  return 0;
}
