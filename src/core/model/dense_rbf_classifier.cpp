#include "core/model/dense_rbf_classifier.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/model/batch_exp.h"
#include "core/model/vector_clones.h"

namespace vemora {
namespace {

void require(bool condition, const char* fault) {
  if (!condition) throw std::invalid_argument(std::string("dense classifier: ") + fault);
}

// Room for one window's kernel values and block sums, kept per thread so that a
// prediction allocates nothing once a thread has seen the model's size.
struct Scratch {
  std::vector<double> kernel;
  std::vector<double> sums;
  std::vector<double> decisions;
  std::vector<int> votes;
};

Scratch& scratch() {
  thread_local Scratch instance;
  return instance;
}

// out[i] = minus_gamma * |x - sv_i|^2 for the n rows of `sv`, the distance expanded as
// |x|^2 + |sv_i|^2 - 2 x.sv_i.
VEMORA_VECTOR_CLONES void scaled_distances(const double* x, std::size_t k, const double* sv,
                                           const double* norms, std::size_t n, double minus_gamma,
                                           double* out) {
  double x_norm = 0.0;
  for (std::size_t j = 0; j < k; ++j) x_norm += x[j] * x[j];
  for (std::size_t i = 0; i < n; ++i) {
    const double* const row = sv + i * k;
    double dot = 0.0;
#pragma omp simd simdlen(4) reduction(+ : dot)
    for (std::size_t j = 0; j < k; ++j) dot += x[j] * row[j];
    const double distance = x_norm + norms[i] - 2.0 * dot;
    // Rounding can take the distance of a point to itself a hair below zero.
    out[i] = minus_gamma * (distance > 0.0 ? distance : 0.0);
  }
}

// The sum of coefficient[s] * kernel[s] over s in [first, end).
VEMORA_VECTOR_CLONES double weighted_sum(const double* coefficient, const double* kernel,
                                         std::size_t first, std::size_t end) {
  double sum = 0.0;
#pragma omp simd simdlen(8) reduction(+ : sum)
  for (std::size_t s = first; s < end; ++s) sum += coefficient[s] * kernel[s];
  return sum;
}

}  // namespace

DenseRbfClassifier::DenseRbfClassifier(Model model)
    : k_(model.feature_count),
      gamma_(model.gamma),
      labels_(std::move(model.labels)),
      rho_(std::move(model.rho)),
      coefficients_(std::move(model.coefficients)),
      support_vectors_(std::move(model.support_vectors)) {
  const std::size_t classes = labels_.size();
  require(k_ >= 1, "no features");
  require(classes >= 2, "fewer than two classes");
  require(model.sv_counts.size() == classes, "one support vector count per class is needed");
  starts_.push_back(0);
  for (const int count : model.sv_counts) {
    require(count >= 0, "a negative support vector count");
    starts_.push_back(starts_.back() + static_cast<std::size_t>(count));
  }
  n_ = starts_.back();
  require(support_vectors_.size() == n_ * k_, "the support vectors do not match the counts");
  require(coefficients_.size() == (classes - 1) * n_, "the coefficients do not match");
  require(rho_.size() == classes * (classes - 1) / 2, "one intercept per class pair is needed");
  squared_norms_.resize(n_);
  for (std::size_t i = 0; i < n_; ++i) {
    const double* sv = support_vectors_.data() + i * k_;
    double norm = 0.0;
    for (std::size_t j = 0; j < k_; ++j) norm += sv[j] * sv[j];
    squared_norms_[i] = norm;
  }
}

void DenseRbfClassifier::kernel_values(std::span<const double> x, std::span<double> kernel) const {
  scaled_distances(x.data(), k_, support_vectors_.data(), squared_norms_.data(), n_, -gamma_,
                   kernel.data());
  exp_in_place(kernel.first(n_));
}

void DenseRbfClassifier::block_sums(std::span<const double> kernel, std::span<double> sums) const {
  const std::size_t classes = labels_.size();
  for (std::size_t r = 0; r + 1 < classes; ++r) {
    const double* const coefficient = coefficients_.data() + r * n_;
    for (std::size_t b = 0; b < classes; ++b) {
      sums[r * classes + b] = weighted_sum(coefficient, kernel.data(), starts_[b], starts_[b + 1]);
    }
  }
}

void DenseRbfClassifier::decision_values(std::span<const double> x, std::span<double> out) const {
  const std::size_t classes = labels_.size();
  if (x.size() != k_) throw std::invalid_argument("dense classifier: wrong feature count");
  if (out.size() != rho_.size()) throw std::invalid_argument("dense classifier: wrong room");
  Scratch& room = scratch();
  room.kernel.resize(n_);
  room.sums.resize((classes - 1) * classes);
  kernel_values(x, room.kernel);
  block_sums(room.kernel, room.sums);
  // The pair (i, j) weighs class i's vectors by coefficient row j - 1 and class j's by
  // row i, as libsvm does.
  std::size_t p = 0;
  for (std::size_t i = 0; i < classes; ++i) {
    for (std::size_t j = i + 1; j < classes; ++j) {
      out[p] = room.sums[(j - 1) * classes + i] + room.sums[i * classes + j] - rho_[p];
      ++p;
    }
  }
}

int DenseRbfClassifier::predict(std::span<const double> x) const {
  const std::size_t classes = labels_.size();
  Scratch& room = scratch();
  room.decisions.resize(rho_.size());
  decision_values(x, room.decisions);
  room.votes.assign(classes, 0);
  std::size_t p = 0;
  for (std::size_t i = 0; i < classes; ++i) {
    for (std::size_t j = i + 1; j < classes; ++j) {
      ++room.votes[room.decisions[p++] > 0 ? i : j];
    }
  }
  std::size_t winner = 0;
  for (std::size_t i = 1; i < classes; ++i) {
    if (room.votes[i] > room.votes[winner]) winner = i;
  }
  return labels_[winner];
}

}  // namespace vemora
