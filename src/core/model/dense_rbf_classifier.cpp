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

// Support vectors are taken in blocks of this many: one block's dot products stay in
// vector registers (eight AVX2 registers) while the features go by, enough independent
// sums to keep both multiply-add units of a core busy.
constexpr std::size_t block = 32;

// out[i] = minus_gamma * |x - sv_i|^2 for the support vectors of the feature-major matrix
// `sv` (feature j of vector i at sv[j * stride + i]; `stride`, a multiple of `block`, is
// also the number of vectors, padding included), the distance expanded as
// |x|^2 + |sv_i|^2 - 2 x.sv_i. Each dot product adds its terms in feature order. The
// inner loop is one multiply-add of a whole block by one feature of x, with no
// horizontal sum anywhere.
VEMORA_VECTOR_CLONES void scaled_distances(const double* x, std::size_t k, const double* sv,
                                           const double* norms, std::size_t stride,
                                           double minus_gamma, double* out) {
  double x_norm = 0.0;
  for (std::size_t j = 0; j < k; ++j) x_norm += x[j] * x[j];
  for (std::size_t first = 0; first < stride; first += block) {
    double dot[block] = {};
    for (std::size_t j = 0; j < k; ++j) {
      const double xj = x[j];
      const double* const feature = sv + j * stride + first;
#pragma omp simd
      for (std::size_t b = 0; b < block; ++b) dot[b] += xj * feature[b];
    }
#pragma omp simd
    for (std::size_t b = 0; b < block; ++b) {
      const double distance = x_norm + norms[first + b] - 2.0 * dot[b];
      // Rounding can take the distance of a point to itself a hair below zero.
      out[first + b] = minus_gamma * (distance > 0.0 ? distance : 0.0);
    }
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
  // Feature-major, padded with zero vectors to whole blocks (their kernel values are
  // computed and never used).
  stride_ = (n_ + block - 1) / block * block;
  std::vector<double> row_major = std::move(support_vectors_);
  support_vectors_.assign(k_ * stride_, 0.0);
  squared_norms_.assign(stride_, 0.0);
  for (std::size_t i = 0; i < n_; ++i) {
    const double* sv = row_major.data() + i * k_;
    double norm = 0.0;
    for (std::size_t j = 0; j < k_; ++j) {
      support_vectors_[j * stride_ + i] = sv[j];
      norm += sv[j] * sv[j];
    }
    squared_norms_[i] = norm;
  }
}

void DenseRbfClassifier::kernel_values(std::span<const double> x, std::span<double> kernel) const {
  scaled_distances(x.data(), k_, support_vectors_.data(), squared_norms_.data(), stride_, -gamma_,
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
  room.kernel.resize(stride_);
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
