#include "core/model/svm_model.h"

#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "core/model/model_errors.h"

namespace vemora {
namespace {

void print_nothing(const char*) {}

void require(bool condition, const char* fault) {
  if (!condition) throw std::invalid_argument(std::string("svm model: ") + fault);
}

bool all_finite(const std::vector<double>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Every row holds indices 1..k in turn, finite values, and ends with the terminator.
void check_support_vector_rows(const SvmModel::Parts& p) {
  const std::size_t length = p.row_length();
  for (std::size_t at = 0; at < p.support_vectors.size(); ++at) {
    const svm_node& node = p.support_vectors[at];
    const std::size_t j = at % length;
    if (j + 1 == length) {
      require(node.index == -1, "a support vector row does not end where it should");
    } else {
      require(node.index == static_cast<int>(j + 1), "a support vector index is out of order");
      require(std::isfinite(node.value), "a support vector value is not finite");
    }
  }
}

void check(const SvmModel::Parts& p) {
  require(p.feature_count >= 1 && p.feature_count <= SvmModel::max_features,
          "the feature count is out of range");
  require(std::isfinite(p.gamma) && p.gamma > 0.0, "gamma is not a positive finite number");
  require(std::isfinite(p.cost) && p.cost > 0.0, "C is not a positive finite number");
  const std::size_t classes = p.labels.size();
  require(classes >= 2 && classes <= SvmModel::max_classes, "the class count is out of range");
  require(std::set<int>(p.labels.begin(), p.labels.end()).size() == classes,
          "two classes share a label");
  require(p.sv_counts.size() == classes, "one support vector count per class is needed");
  std::size_t total = 0;
  for (const int count : p.sv_counts) {
    require(count >= 0 && static_cast<std::size_t>(count) <= SvmModel::max_support_vectors,
            "a support vector count is out of range");
    total += static_cast<std::size_t>(count);
  }
  require(total >= 1 && total <= SvmModel::max_support_vectors,
          "the support vector total is out of range");
  require(p.support_vectors.size() == total * p.row_length(),
          "the support vectors do not match the counts");
  require(p.coefficients.size() == (classes - 1) * total,
          "the coefficients do not match the support vectors");
  require(p.rho.size() == classes * (classes - 1) / 2, "one intercept per class pair is needed");
  check_support_vector_rows(p);
  require(all_finite(p.coefficients), "a coefficient is not finite");
  require(all_finite(p.rho), "an intercept is not finite");
}

struct TrainedModelDeleter {
  void operator()(svm_model* model) const { svm_free_and_destroy_model(&model); }
};

// Copies a model fresh from svm_train (whose support vectors point into the problem's
// nodes) into plain vectors.
SvmModel::Parts parts_of(const svm_model& trained, std::size_t features, double gamma) {
  SvmModel::Parts parts;
  parts.feature_count = features;
  parts.gamma = gamma;
  parts.cost = trained.param.C;
  const auto classes = static_cast<std::size_t>(trained.nr_class);
  const auto total = static_cast<std::size_t>(trained.l);
  parts.labels.assign(trained.label, trained.label + classes);
  parts.sv_counts.assign(trained.nSV, trained.nSV + classes);
  parts.rho.assign(trained.rho, trained.rho + classes * (classes - 1) / 2);
  parts.coefficients.reserve((classes - 1) * total);
  for (std::size_t c = 0; c + 1 < classes; ++c) {
    parts.coefficients.insert(parts.coefficients.end(), trained.sv_coef[c],
                              trained.sv_coef[c] + total);
  }
  // libsvm's rows leave out zero values; ours hold every feature.
  const std::size_t length = parts.row_length();
  parts.support_vectors.resize(total * length);
  for (std::size_t i = 0; i < total; ++i) {
    svm_node* row = parts.support_vectors.data() + i * length;
    for (std::size_t j = 0; j < features; ++j) row[j] = {static_cast<int>(j + 1), 0.0};
    row[features] = {-1, 0.0};
    for (const svm_node* node = trained.SV[i]; node->index != -1; ++node) {
      row[static_cast<std::size_t>(node->index - 1)].value = node->value;
    }
  }
  return parts;
}

}  // namespace

svm_parameter training_parameters(double gamma) {
  svm_parameter param{};
  param.svm_type = C_SVC;
  param.kernel_type = RBF;
  param.degree = 3;
  param.gamma = gamma;
  param.coef0 = 0.0;
  param.cache_size = 100.0;
  param.eps = 1e-3;
  param.C = svm_cost;
  param.nr_weight = 0;
  param.weight_label = nullptr;
  param.weight = nullptr;
  param.nu = 0.5;
  param.p = 0.1;
  param.shrinking = 1;
  param.probability = 0;
  return param;
}

void silence_libsvm() {
  static std::once_flag once;
  std::call_once(once, [] { svm_set_print_string_function(&print_nothing); });
}

SvmModel::SvmModel(Parts parts) : parts_(std::move(parts)) {
  check(parts_);
  const std::size_t total = parts_.sv_total();
  const std::size_t classes = parts_.class_count();

  sv_rows_.resize(total);
  for (std::size_t i = 0; i < total; ++i) {
    sv_rows_[i] = parts_.support_vectors.data() + i * parts_.row_length();
  }
  coefficient_rows_.resize(classes - 1);
  for (std::size_t c = 0; c + 1 < classes; ++c) {
    coefficient_rows_[c] = parts_.coefficients.data() + c * total;
  }

  model_.param = training_parameters(parts_.gamma);
  model_.param.C = parts_.cost;
  model_.nr_class = static_cast<int>(classes);
  model_.l = static_cast<int>(total);
  model_.SV = sv_rows_.data();
  model_.sv_coef = coefficient_rows_.data();
  model_.rho = parts_.rho.data();
  model_.probA = nullptr;
  model_.probB = nullptr;
  model_.sv_indices = nullptr;
  model_.label = parts_.labels.data();
  model_.nSV = parts_.sv_counts.data();
  model_.free_sv = 0;  // never handed to libsvm's free functions
}

std::shared_ptr<const SvmModel> SvmModel::train(const SvmProblem& problem, double gamma) {
  silence_libsvm();
  const svm_parameter param = training_parameters(gamma);
  const svm_problem view = problem.view();
  if (const char* fault = svm_check_parameter(&view, &param)) {
    throw TrainingError(std::string("libsvm refused the training: ") + fault);
  }
  // Declared after `problem` lives (the caller's), freed before leaving: the trained
  // model's support vectors point into the problem's nodes.
  const std::unique_ptr<svm_model, TrainedModelDeleter> trained(svm_train(&view, &param));
  if (!trained) throw TrainingError("libsvm could not train");
  try {
    return std::make_shared<const SvmModel>(parts_of(*trained, problem.features(), gamma));
  } catch (const std::invalid_argument& fault) {
    throw TrainingError(fault.what());
  }
}

int SvmModel::predict(const svm_node* x) const {
  return static_cast<int>(std::lround(svm_predict(&model_, x)));
}

int SvmModel::predict(std::span<const double> x) const { return dense().predict(x); }

const DenseRbfClassifier& SvmModel::dense() const {
  std::call_once(dense_made_, [this] {
    DenseRbfClassifier::Model dense;
    dense.feature_count = parts_.feature_count;
    dense.gamma = parts_.gamma;
    dense.labels = parts_.labels;
    dense.sv_counts = parts_.sv_counts;
    dense.rho = parts_.rho;
    dense.coefficients = parts_.coefficients;
    const std::size_t total = parts_.sv_total();
    dense.support_vectors.reserve(total * parts_.feature_count);
    for (std::size_t i = 0; i < total; ++i) {
      for (std::size_t j = 0; j < parts_.feature_count; ++j) {
        dense.support_vectors.push_back(parts_.support_value(i, j));
      }
    }
    dense_ = std::make_unique<const DenseRbfClassifier>(std::move(dense));
  });
  return *dense_;
}

}  // namespace vemora
