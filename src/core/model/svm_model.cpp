/*
 * Turns a training problem into a checked classifier and, on request, gives its numbers back in a
 * form libsvm can predict with. Training runs libsvm, copies the result into plain parts and sends
 * them through the same constructor as parts from elsewhere, so both routes obey one set of
 * checks. The dense classifier then owns the numbers. The libsvm form borrows its arrays and
 * copies only the support vectors, so it is valid just as long as the SvmModel that made it.
 */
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

// Throws std::invalid_argument, which train() catches and passes on as a TrainingError with the
// same text.
void require(bool condition, const char* fault) {
  if (!condition) throw std::invalid_argument(std::string("svm model: ") + fault);
}

bool all_finite(const std::vector<double>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Walks feature by feature, as the values lie in memory, and stops at count() rather than
// stride(), so the padding is not examined.
bool all_values_finite(const SupportVectorMatrix& vectors) {
  for (std::size_t j = 0; j < vectors.features(); ++j) {
    const double* const feature = vectors.feature(j);
    for (std::size_t i = 0; i < vectors.count(); ++i) {
      if (!std::isfinite(feature[i])) return false;
    }
  }
  return true;
}

// The parts themselves, once every check has passed.
SvmModel::Parts checked(SvmModel::Parts p) {
  // Sizes and limits are checked before the finiteness scans, so those run only over arrays whose
  // lengths already agree.
  require(p.feature_count >= 1 && p.feature_count <= SvmModel::max_features,
          "the feature count is out of range");
  require(std::isfinite(p.gamma) && p.gamma > 0.0, "gamma is not a positive finite number");
  require(std::isfinite(p.cost) && p.cost > 0.0, "C is not a positive finite number");
  const std::size_t classes = p.labels.size();
  require(classes >= 2 && classes <= SvmModel::max_classes, "the class count is out of range");
  require(std::set<int>(p.labels.begin(), p.labels.end()).size() == classes,
          "two classes share a label");
  require(p.sv_counts.size() == classes, "one support vector count per class is needed");
  // Each count is bounded before it is added: a negative one would become huge as a size_t, and
  // 1000 classes of at most 10,000,000 vectors keep the sum within 64 bits.
  std::size_t total = 0;
  for (const int count : p.sv_counts) {
    require(count >= 0 && static_cast<std::size_t>(count) <= SvmModel::max_support_vectors,
            "a support vector count is out of range");
    total += static_cast<std::size_t>(count);
  }
  require(total >= 1 && total <= SvmModel::max_support_vectors,
          "the support vector total is out of range");
  require(p.support_vectors.count() == total && p.support_vectors.features() == p.feature_count,
          "the support vectors do not match the counts");
  // Three classes with 50 support vectors in all need 2 * 50 = 100 coefficients and, below, 3 * 2
  // / 2 = 3 intercepts.
  require(p.coefficients.size() == (classes - 1) * total,
          "the coefficients do not match the support vectors");
  require(p.rho.size() == classes * (classes - 1) / 2, "one intercept per class pair is needed");
  require(all_values_finite(p.support_vectors), "a support vector value is not finite");
  require(all_finite(p.coefficients), "a coefficient is not finite");
  require(all_finite(p.rho), "an intercept is not finite");
  return p;
}

// libsvm's free function wants the address of a pointer so that it can null it; here that is the
// by-value parameter, which is enough for a unique_ptr.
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
  // The rows are laid end to end, so row c starts at c * total; LibsvmForm computes its row
  // pointers from the same layout.
  for (std::size_t c = 0; c + 1 < classes; ++c) {
    parts.coefficients.insert(parts.coefficients.end(), trained.sv_coef[c],
                              trained.sv_coef[c] + total);
  }
  // libsvm's rows leave out zero values; ours hold every feature.
  parts.support_vectors = SupportVectorMatrix(total, features);
  for (std::size_t i = 0; i < total; ++i) {
    for (const svm_node* node = trained.SV[i]; node->index != -1; ++node) {
      // Node indices count from 1 and matrix columns from 0, so a node with index 3 fills column
      // 2; features without a node keep the matrix's initial zero.
      parts.support_vectors.set(i, static_cast<std::size_t>(node->index - 1), node->value);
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
  // With a weight count of 0 libsvm does not read the two null pointers.
  param.nr_weight = 0;
  param.weight_label = nullptr;
  param.weight = nullptr;
  // C-SVC uses neither nu nor p, just as the RBF kernel uses neither degree nor coef0; they are
  // set so that the whole struct has defined values.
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

// libsvm's view of the model: its own node rows of the support vectors, every other
// array pointing into the dense classifier's numbers. libsvm's model type has no const
// members, but svm_predict only reads them.
struct SvmModel::LibsvmForm {
  explicit LibsvmForm(const Parts& p) {
    const std::size_t total = p.sv_total();
    const std::size_t k = p.feature_count;
    const std::size_t classes = p.class_count();
    nodes.reserve(total * (k + 1));
    for (std::size_t i = 0; i < total; ++i) {
      for (std::size_t j = 0; j < k; ++j) {
        nodes.push_back({static_cast<int>(j + 1), p.support_value(i, j)});
      }
      nodes.push_back({-1, 0.0});
    }
    // Row pointers are taken after the last push_back, so no reallocation can leave them dangling.
    // With k = 2 a row takes 3 nodes, and row 1 starts at node 3.
    for (std::size_t i = 0; i < total; ++i) rows.push_back(nodes.data() + i * (k + 1));
    auto* const coefficients = const_cast<double*>(p.coefficients.data());
    for (std::size_t c = 0; c + 1 < classes; ++c) {
      coefficient_rows.push_back(coefficients + c * total);
    }
    model.param = training_parameters(p.gamma);
    model.param.C = p.cost;
    model.nr_class = static_cast<int>(classes);
    model.l = static_cast<int>(total);
    model.SV = rows.data();
    model.sv_coef = coefficient_rows.data();
    model.rho = const_cast<double*>(p.rho.data());
    model.probA = nullptr;
    model.probB = nullptr;
    model.sv_indices = nullptr;
    model.label = const_cast<int*>(p.labels.data());
    model.nSV = const_cast<int*>(p.sv_counts.data());
    model.free_sv = 0;  // never handed to libsvm's free functions
  }

  std::vector<svm_node> nodes;
  std::vector<svm_node*> rows;
  std::vector<double*> coefficient_rows;
  svm_model model{};
};

// The checks run before dense_ is built, so the dense classifier is never constructed from
// inconsistent parts.
SvmModel::SvmModel(Parts parts) : dense_(checked(std::move(parts))) {}

SvmModel::~SvmModel() = default;

std::shared_ptr<const SvmModel> SvmModel::train(const SvmProblem& problem, double gamma) {
  silence_libsvm();
  const svm_parameter param = training_parameters(gamma);
  const svm_problem view = problem.view();
  // svm_check_parameter returns null when it accepts the input, otherwise a message.
  if (const char* fault = svm_check_parameter(&view, &param)) {
    throw TrainingError(std::string("libsvm refused the training: ") + fault);
  }
  // Declared after `problem` lives (the caller's), freed before leaving: the trained
  // model's support vectors point into the problem's nodes.
  const std::unique_ptr<svm_model, TrainedModelDeleter> trained(svm_train(&view, &param));
  if (!trained) throw TrainingError("libsvm could not train");
  try {
    // The copy is made while `trained` is still alive; its deleter runs only on leaving the
    // function.
    return std::make_shared<const SvmModel>(parts_of(*trained, problem.features(), gamma));
  } catch (const std::invalid_argument& fault) {
    // libsvm trains on a single class without refusing it, but the result then fails the class
    // count check and reaches the caller as a TrainingError.
    throw TrainingError(fault.what());
  }
}

// svm_predict returns the label as a double; it is rounded back to the int it came from.
int SvmModel::predict(const svm_node* x) const {
  return static_cast<int>(std::lround(svm_predict(&libsvm_model(), x)));
}

// The model is shared as const, so several threads may ask at once: call_once lets one build the
// form while the others wait, and later calls return the same object.
const svm_model& SvmModel::libsvm_model() const {
  std::call_once(libsvm_made_, [this] { libsvm_ = std::make_unique<const LibsvmForm>(parts()); });
  return libsvm_->model;
}

}  // namespace vemora
