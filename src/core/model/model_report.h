#pragma once
// How well a trained gesture classifier generalises, as estimated by blocked
// cross-validation (cross_validation.h): the confusion matrix over all folds and the
// figures read from it; what the held-out decisions say about the live post-processing;
// and a linear discriminant baseline judged on the same folds.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/held_out_decisions.h"
#include "core/model/model_provenance.h"

namespace vemora {

struct ModelReport {
  std::vector<int> classes;           // class numbers, ascending
  std::vector<std::string> gestures;  // the gesture name of each class
  std::size_t folds = 0;
  // classes x classes window counts, row-major: row = true class, column = predicted.
  std::vector<std::size_t> confusion;
  std::vector<double> fold_accuracy;  // share of each fold's test windows named right

  // How the rejection threshold and the vote length would have done on the held-out
  // windows (held_out_decisions.h): the curve at report_thresholds(), and the figures
  // for each offered vote length.
  std::vector<ThresholdPoint> threshold_curve;
  std::vector<VotePoint> votes;

  // Linear discriminant analysis (linear_discriminant.h) on the same standardised
  // features and folds: the share of each fold's test windows it names right, and of all.
  std::vector<double> lda_fold_accuracy;
  double lda_accuracy = 0.0;

  // What made the model judged, when its maker knows it.
  std::optional<ModelProvenance> provenance;

  std::size_t class_count() const { return classes.size(); }
  std::size_t count(std::size_t true_class, std::size_t predicted) const {
    return confusion[true_class * classes.size() + predicted];
  }
  // Test windows of class i (each window is tested exactly once).
  std::size_t windows(std::size_t i) const;
  std::size_t predicted_as(std::size_t j) const;
  std::size_t total() const;
  double accuracy() const;
  // Share of class i's windows named i.
  double recall(std::size_t i) const;
  // Share of the windows named j that were j; nothing when no window was named j.
  std::optional<double> precision(std::size_t j) const;
};

// The report as plain console lines: the accuracy, one line per gesture with its recall
// and precision, and the confusion matrix row by row.
std::vector<std::string> report_lines(const ModelReport& report);

// "93.8 %": a share in percent with one decimal.
std::string percent(double share);

}  // namespace vemora
