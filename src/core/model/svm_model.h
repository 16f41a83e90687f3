#pragma once
// The `svm_clf` stage of the gesture pipeline: a fitted libsvm C-SVC with RBF kernel.
// Whether it came from svm_train or from a model file, its numbers are held once, in the
// dense classifier that predicts every live window (dense_rbf_classifier.h); libsvm's
// node form of the support vectors is made from them only when a libsvm model is asked
// for (libsvm_model(): comparisons and benchmarks; the program itself never asks). So a
// large model costs its support vectors once, 8 bytes a value, from the moment it is read.
#include <svm.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/model/dense_rbf_classifier.h"
#include "core/model/svm_parts.h"
#include "core/model/svm_problem.h"

namespace vemora {

inline constexpr double svm_cost = 15.0;  // C of the C-SVC

// The training settings: C-SVC, RBF kernel, C = 15, the given gamma; every other
// setting at libsvm's defaults (eps 0.001, cache 100 MB, shrinking on, no probability
// estimates, no class weights).
svm_parameter training_parameters(double gamma);

// Installs a print function that drops libsvm's progress output; idempotent and safe
// from any thread.
void silence_libsvm();

class SvmModel {
 public:
  // Everything libsvm needs to predict, in plain vectors.
  using Parts = SvmParts;

  // Limits that keep a model from a file within sane memory.
  static constexpr std::size_t max_features = 1024;
  static constexpr std::size_t max_classes = 1000;
  static constexpr std::size_t max_support_vectors = 10'000'000;

  // Checks that the parts are complete and consistent (sizes, limits, distinct labels,
  // finite numbers, positive gamma and cost) and keeps them. Throws
  // std::invalid_argument naming the first fault.
  explicit SvmModel(Parts parts);
  ~SvmModel();

  SvmModel(const SvmModel&) = delete;
  SvmModel& operator=(const SvmModel&) = delete;

  // Trains on `problem` with training_parameters(gamma). Throws TrainingError when
  // libsvm refuses the problem or the parameters.
  static std::shared_ptr<const SvmModel> train(const SvmProblem& problem, double gamma);

  // The label libsvm's svm_predict gives for `x`: feature_count nodes with indices 1..k
  // and the -1 terminator. Makes the libsvm model at the first call (see libsvm_model).
  int predict(const svm_node* x) const;

  // The same vote for k standardised values, by the dense classifier. The live path.
  int predict(std::span<const double> x) const { return dense_.predict(x); }
  const DenseRbfClassifier& dense() const { return dense_; }

  const Parts& parts() const { return dense_.model(); }

  // A libsvm model over these numbers, for bare libsvm calls (agreement tests,
  // benchmarks). Made at the first call, from then on kept: it holds the support vectors
  // a second time, as libsvm's 16-byte nodes.
  const svm_model& libsvm_model() const;

 private:
  struct LibsvmForm;

  DenseRbfClassifier dense_;
  mutable std::once_flag libsvm_made_;
  mutable std::unique_ptr<const LibsvmForm> libsvm_;
};

}  // namespace vemora
