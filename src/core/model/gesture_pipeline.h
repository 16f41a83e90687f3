#pragma once
// The gesture classifier `rbf_kernel_svm_clf`: the `scaler` (standardisation) followed
// by `svm_clf` (libsvm C-SVC, RBF kernel, C = 15, gamma from the data at every fit).
//
// A pipeline is a value: copying it is cheap (the fitted libsvm model is shared and
// never changes after it is made) and a copy predicts the same. fit() builds the whole
// new fit aside and replaces the old one only when it has succeeded; on failure the
// pipeline keeps its earlier fit. predict() is const and safe from several threads.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/armband/columns.h"
#include "core/model/classification.h"
#include "core/model/feature_table.h"
#include "core/model/standard_scaler.h"
#include "core/model/svm_model.h"

namespace vemora {

class GesturePipeline {
 public:
  // An unfitted pipeline.
  GesturePipeline() = default;
  // A fitted pipeline from its stages (as read from a model file). Throws
  // std::invalid_argument unless the names, the scaler and the model agree in size.
  GesturePipeline(ColumnList feature_names, StandardScaler scaler,
                  std::shared_ptr<const SvmModel> svm_clf);

  // Fits on `data` (m rows of the named feature columns, before standardisation) and
  // one label per row. gamma = 1 / (k * v), v being the variance of all entries of the
  // standardised matrix. Throws TrainingError (and keeps the earlier fit) when there
  // are no rows or no columns, the labels do not match the rows, fewer than two
  // classes are present, a value is not a finite number, or no column has any spread.
  void fit(const FeatureTable& data, std::span<const int> labels);

  bool fitted() const { return svm_clf_ != nullptr; }

  // The class number for one window's k feature values in feature_names() order.
  // Returns nothing when a value (or its standardised form) is not a finite number:
  // such a window must not reach libsvm, whose answer would be a silent garbage class;
  // the caller prints skipped_window_line and skips it. Throws std::logic_error when
  // the pipeline is unfitted or the value count is not k.
  std::optional<int> predict(std::span<const double> features) const;
  // The same class with its confidence (classification.h); nothing as predict() gives none.
  std::optional<Classification> classify(std::span<const double> features) const;

  // What predict() hands to libsvm: the k values standardised, as nodes 1..k and the
  // end marker. Nothing when a value is not finite; throws as predict() does.
  std::optional<std::vector<svm_node>> svm_nodes(std::span<const double> features) const;

  const ColumnList& feature_names() const { return feature_names_; }
  const StandardScaler& scaler() const { return scaler_; }
  // The fitted model; call only when fitted().
  const SvmModel& svm_clf() const;
  double gamma() const { return fitted() ? svm_clf_->parts().gamma : 0.0; }
  double cost() const { return fitted() ? svm_clf_->parts().cost : svm_cost; }

  // The model file (format in docs/model-file.md). save(path) writes safely
  // (core/session/atomic_file.h): a temporary file beside `path`, renamed into place,
  // replacing an existing file; on failure the temporary file is removed and any file at
  // `path` is left as it was. Throws
  // ModelFileError on failure or when the pipeline is unfitted.
  void save(const std::filesystem::path& path) const;
  void save(std::ostream& out) const;
  std::string to_text() const;

  // Reads a model file. Throws ModelFileError with a clear message for a missing,
  // damaged, oversized or hostile file, and for a model that would take more memory than
  // max_model_memory_bytes (checked before any room is taken for it).
  static GesturePipeline load(const std::filesystem::path& path);
  static GesturePipeline from_text(std::string_view text);

 private:
  ColumnList feature_names_;
  StandardScaler scaler_;
  std::shared_ptr<const SvmModel> svm_clf_;
};

// gamma = 1 / (k * v) for a standardised matrix held in `problem`; v is the population
// variance of all its entries together. Throws TrainingError when k * v < 0.5 (no column
// has any spread), so no training gives a gamma above max_fitted_gamma.
double rbf_gamma(const SvmProblem& problem);
inline constexpr double max_fitted_gamma = 2.0;

}  // namespace vemora
