#pragma once
// The `svm_clf` stage of the gesture pipeline: a fitted libsvm C-SVC with RBF kernel
// whose data this object owns. Whether it came from svm_train or from a model file, the
// support vectors, coefficients, intercepts and labels live in this object's vectors
// and the svm_model handed to svm_predict only points into them, so there is exactly
// one way to free it (the destructor) and nothing of libsvm's own to leak. The support
// vectors are held once, already in the node form libsvm reads: a large model costs its
// nodes and no copy beside them.
#include <svm.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/model/dense_rbf_classifier.h"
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
  struct Parts {
    std::size_t feature_count = 0;
    double gamma = 0.0;
    double cost = 0.0;
    std::vector<int> labels;     // one per class, in libsvm's class order
    std::vector<int> sv_counts;  // support vectors per class; they sum to the total
    std::vector<double> rho;     // one intercept per pair of classes
    // libsvm's sv_coef: (classes - 1) rows of one coefficient per support vector.
    std::vector<double> coefficients;
    // One row per support vector: feature_count nodes with indices 1..feature_count,
    // then the terminator {-1, 0}.
    std::vector<svm_node> support_vectors;

    std::size_t class_count() const { return labels.size(); }
    std::size_t row_length() const { return feature_count + 1; }
    std::size_t sv_total() const { return support_vectors.size() / row_length(); }
    // Feature j (from 0) of support vector i.
    double support_value(std::size_t i, std::size_t j) const {
      return support_vectors[i * row_length() + j].value;
    }
  };

  // Limits that keep a model from a file within sane memory.
  static constexpr std::size_t max_features = 1024;
  static constexpr std::size_t max_classes = 1000;
  static constexpr std::size_t max_support_vectors = 10'000'000;

  // Checks that the parts are complete and consistent (sizes, limits, distinct labels,
  // finite numbers, positive gamma and cost) and builds the libsvm view over them.
  // Throws std::invalid_argument naming the first fault.
  explicit SvmModel(Parts parts);

  SvmModel(const SvmModel&) = delete;
  SvmModel& operator=(const SvmModel&) = delete;

  // Trains on `problem` with training_parameters(gamma). Throws TrainingError when
  // libsvm refuses the problem or the parameters.
  static std::shared_ptr<const SvmModel> train(const SvmProblem& problem, double gamma);

  // The label libsvm's one-versus-one vote gives for `x`: feature_count nodes with
  // indices 1..k and the -1 terminator.
  int predict(const svm_node* x) const;

  // The same vote for k standardised values, by the dense form of the model (built at
  // the first call: reading a model file stays bounded by its text). The live path.
  int predict(std::span<const double> x) const;
  const DenseRbfClassifier& dense() const;

  const Parts& parts() const { return parts_; }
  // The libsvm model over this object's data, for bare libsvm calls (benchmarks).
  const svm_model& libsvm_model() const { return model_; }

 private:
  Parts parts_;
  std::vector<svm_node*> sv_rows_;
  std::vector<double*> coefficient_rows_;
  svm_model model_{};
  mutable std::once_flag dense_made_;
  mutable std::unique_ptr<const DenseRbfClassifier> dense_;
};

}  // namespace vemora
