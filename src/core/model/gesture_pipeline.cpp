/*
 * Turns raw feature rows into a fitted classifier and raw windows into class answers, with the
 * same standardisation on both paths. Training checks the input, fits a scaler, writes the scaled
 * rows into libsvm's form, derives gamma from them and trains. Prediction scales one window with
 * the stored scaler and hands it to the dense form of the model. The names, scaler and model
 * belong together and are replaced together, and prediction needs a fit or a complete construction
 * first. Misuse throws, while a window with unusable numbers gives an empty answer.
 */
#include "core/model/gesture_pipeline.h"

#include <array>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/model/model_errors.h"

namespace vemora {
namespace {

void check_training_input(const FeatureTable& data, std::span<const int> labels) {
  const std::size_t k = data.columns.size();
  // Has to come before the remainder below, which would divide by zero without columns.
  if (k == 0) throw TrainingError("there are no feature columns");
  if (data.values.size() % k != 0) throw TrainingError("the feature matrix is not rectangular");
  if (data.rows() == 0) throw TrainingError("there are no rows to train on");
  if (labels.size() != data.rows()) throw TrainingError("the labels do not match the rows");
  // Counts distinct labels, so many rows of a single class are still refused.
  if (std::set<int>(labels.begin(), labels.end()).size() < 2) {
    throw TrainingError("at least two classes are needed");
  }
  // One NaN or infinity would spread through the mean and scale of its column to every row.
  for (const double v : data.values) {
    if (!std::isfinite(v)) throw TrainingError("a feature value is not a finite number");
  }
}

// Standardises `data` straight into libsvm's node storage: the only copy of the
// training matrix besides `data` itself.
SvmProblem standardised_problem(const FeatureTable& data, std::span<const int> labels,
                                const StandardScaler& scaler) {
  const std::size_t k = data.columns.size();
  SvmProblem problem(data.rows(), k);
  for (std::size_t r = 0; r < data.rows(); ++r) {
    for (std::size_t j = 0; j < k; ++j) {
      const double z = scaler.transform(j, data.values[r * k + j]);
      // Tested again after scaling, because finite input does not guarantee a finite result.
      if (!std::isfinite(z)) throw TrainingError("a standardised value is not finite");
      problem.set_value(r, j, z);
    }
    problem.set_label(r, labels[r]);
  }
  return problem;
}

}  // namespace

// Gamma is 1 / (k * variance), with one mean and one variance over all cells of the standardised
// matrix and not per column. The matrix must have cells, as fit ensures; otherwise count is 0.
double rbf_gamma(const SvmProblem& problem) {
  const std::size_t k = problem.features();
  // Each factor is converted before multiplying, so the product cannot overflow an integer type.
  const double count = static_cast<double>(problem.rows()) * static_cast<double>(k);
  double sum = 0.0;
  for (std::size_t r = 0; r < problem.rows(); ++r) {
    for (std::size_t j = 0; j < k; ++j) sum += problem.value(r, j);
  }
  const double mean = sum / count;
  // A second pass, because the squared differences need the finished mean.
  double squares = 0.0;
  for (std::size_t r = 0; r < problem.rows(); ++r) {
    for (std::size_t j = 0; j < k; ++j) {
      const double d = problem.value(r, j) - mean;
      squares += d * d;
    }
  }
  const double variance = squares / count;
  // Each column with spread adds 1/k to v, the others nothing: below half a column the
  // matrix has no spread at all and no gamma fits it.
  if (!(variance * static_cast<double>(k) >= 0.5)) {
    // The condition is written as a negation so that a NaN variance lands here too, since a
    // comparison with NaN is false.
    throw TrainingError("every feature is constant over the training windows");
  }
  // Four columns that all have unit variance give 1 / (4 * 1) = 0.25. If one of them is constant,
  // the variance falls to 0.75 and gamma rises to 1/3.
  return 1.0 / (static_cast<double>(k) * variance);
}

GesturePipeline::GesturePipeline(ColumnList feature_names, StandardScaler scaler,
                                 std::shared_ptr<const SvmModel> svm_clf)
    : feature_names_(std::move(feature_names)),
      scaler_(std::move(scaler)),
      svm_clf_(std::move(svm_clf)) {
  // Tested before the model is used for its feature count on the next line.
  if (!svm_clf_) throw std::invalid_argument("pipeline: the svm model is missing");
  const std::size_t k = svm_clf_->parts().feature_count;
  // Each feature position j must mean the same in the names, the scaler and the model, so all
  // three need the same length.
  if (feature_names_.size() != k || scaler_.size() != k) {
    throw std::invalid_argument("pipeline: feature names, scaler and model differ in size");
  }
}

// Works on locals until the end, so a failed fit leaves an earlier model usable as it was.
void GesturePipeline::fit(const FeatureTable& data, std::span<const int> labels) {
  check_training_input(data, labels);
  StandardScaler scaler;
  // Translated so that this failure reaches callers as the same error type as the input checks.
  try {
    scaler = StandardScaler::fit(data.values, data.columns.size());
  } catch (const std::invalid_argument&) {
    throw TrainingError("the feature values are too large to standardise");
  }
  const SvmProblem problem = standardised_problem(data, labels, scaler);
  // Gamma is computed from the standardised values, the same ones the model is trained on, not
  // from the raw table.
  std::shared_ptr<const SvmModel> model = SvmModel::train(problem, rbf_gamma(problem));
  // Nothing below throws except the copy of the names, done before any member changes.
  ColumnList names = data.columns;
  feature_names_ = std::move(names);
  scaler_ = std::move(scaler);
  svm_clf_ = std::move(model);
}

// Gives a window in libsvm's sparse node form, scaled just as classify scales it. Empty when a raw
// or scaled value is not finite.
std::optional<std::vector<svm_node>> GesturePipeline::svm_nodes(
    std::span<const double> features) const {
  if (!fitted()) throw std::logic_error("the classifier is not fitted");
  const std::size_t k = feature_names_.size();
  if (features.size() != k) {
    throw std::logic_error("the window has another number of features than the classifier");
  }
  // One node more than there are features, for the end mark.
  std::vector<svm_node> nodes(k + 1);
  for (std::size_t j = 0; j < k; ++j) {
    if (!std::isfinite(features[j])) return std::nullopt;
    const double z = scaler_.transform(j, features[j]);
    if (!std::isfinite(z)) return std::nullopt;
    // libsvm numbers features from 1, so position 0 becomes index 1.
    nodes[j] = {static_cast<int>(j + 1), z};
  }
  // libsvm reads nodes until it meets index -1; without this one it would run past the vector.
  nodes[k] = {-1, 0.0};
  return nodes;
}

// Shares classify's checks and vote, so the label cannot differ from the one reported with a
// confidence.
std::optional<int> GesturePipeline::predict(std::span<const double> features) const {
  const std::optional<Classification> answer = classify(features);
  if (!answer) return std::nullopt;
  return answer->predicted;
}

std::optional<Classification> GesturePipeline::classify(std::span<const double> features) const {
  if (!fitted()) throw std::logic_error("the classifier is not fitted");
  const std::size_t k = feature_names_.size();
  if (features.size() != k) {
    throw std::logic_error("the window has another number of features than the classifier");
  }
  // A live window has at most 20 features: no allocation for it.
  constexpr std::size_t on_stack = 32;
  // Left uninitialised on purpose of the loop below, which writes each of the first k values
  // before the classifier reads them.
  std::array<double, on_stack> small;
  // Stays empty up to 32 features. With k = 20 the view z covers the first 20 places of small;
  // with k = 40 it covers large.
  std::vector<double> large(k > on_stack ? k : 0);
  const std::span<double> z = k > on_stack ? std::span<double>(large) : std::span(small).first(k);
  for (std::size_t j = 0; j < k; ++j) {
    if (!std::isfinite(features[j])) return std::nullopt;
    z[j] = scaler_.transform(j, features[j]);
    // Stops at the first unusable value, so the classifier only sees finite numbers.
    if (!std::isfinite(z[j])) return std::nullopt;
  }
  return svm_clf_->dense().classify(std::span<const double>(z));
}

// The reference points into the shared model. A later fit lets go of that model, so the reference
// must not be kept across one unless someone else holds a share.
const SvmModel& GesturePipeline::svm_clf() const {
  if (!fitted()) throw std::logic_error("the classifier is not fitted");
  return *svm_clf_;
}

}  // namespace vemora
