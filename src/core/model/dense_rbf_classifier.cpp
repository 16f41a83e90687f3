#include "core/model/dense_rbf_classifier.h"

#include <algorithm>
#include <limits>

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

constexpr std::size_t block = SupportVectorMatrix::block;

// out[i] = minus_gamma * |x - sv_i|^2 for the support vectors of `sv` (feature j of vector
// i at sv[j * stride + i]; `stride`, a multiple of `block`, is also the number of vectors,
// padding included). Each distance adds the squared differences in feature order, as
// libsvm does, so no cancellation between large norms hides a small distance and an
// overflowing or NaN difference gives libsvm's infinite or NaN distance. The inner loop
// takes a whole block against one feature of x, with no horizontal sum anywhere.
VEMORA_VECTOR_CLONES void scaled_distances(const double* x, std::size_t k, const double* sv,
                                           std::size_t stride, double minus_gamma, double* out) {
  for (std::size_t first = 0; first < stride; first += block) {
    double sum[block] = {};
    for (std::size_t j = 0; j < k; ++j) {
      const double xj = x[j];
      const double* const feature = sv + j * stride + first;
#pragma omp simd
      for (std::size_t b = 0; b < block; ++b) {
        const double d = xj - feature[b];
        sum[b] += d * d;
      }
    }
#pragma omp simd
    for (std::size_t b = 0; b < block; ++b) out[first + b] = minus_gamma * sum[b];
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

std::size_t DenseRbfClassifier::memory_bytes(std::size_t count, std::size_t features,
                                             std::size_t classes) {
  const std::size_t pairs = classes * (classes - 1) / 2;
  const std::size_t numbers = (classes - 1) * count                     // coefficients
                              + pairs                                   // intercepts
                              + SupportVectorMatrix::stride_for(count)  // kernel values
                              + (classes - 1) * classes                 // block sums
                              + pairs;                                  // decision values
  const std::size_t small = 3 * classes + 1;  // labels, counts, votes, class starts
  return SupportVectorMatrix::bytes_for(count, features) + numbers * sizeof(double) +
         small * sizeof(std::size_t);
}

DenseRbfClassifier::DenseRbfClassifier(Model model) : model_(std::move(model)) {
  const std::size_t classes = model_.class_count();
  const std::size_t k = model_.feature_count;
  require(k >= 1, "no features");
  require(classes >= 2, "fewer than two classes");
  require(model_.sv_counts.size() == classes, "one support vector count per class is needed");
  starts_.push_back(0);
  for (const int count : model_.sv_counts) {
    require(count >= 0, "a negative support vector count");
    starts_.push_back(starts_.back() + static_cast<std::size_t>(count));
  }
  const std::size_t n = starts_.back();
  require(model_.support_vectors.count() == n && model_.support_vectors.features() == k,
          "the support vectors do not match the counts");
  require(model_.coefficients.size() == (classes - 1) * n, "the coefficients do not match");
  require(model_.rho.size() == classes * (classes - 1) / 2,
          "one intercept per class pair is needed");
}

void DenseRbfClassifier::kernel_values(std::span<const double> x, std::span<double> kernel) const {
  const SupportVectorMatrix& sv = model_.support_vectors;
  scaled_distances(x.data(), model_.feature_count, sv.feature(0), sv.stride(), -model_.gamma,
                   kernel.data());
  exp_in_place(kernel.first(sv.count()));
}

void DenseRbfClassifier::block_sums(std::span<const double> kernel, std::span<double> sums) const {
  const std::size_t classes = model_.class_count();
  const std::size_t n = model_.sv_total();
  for (std::size_t r = 0; r + 1 < classes; ++r) {
    const double* const coefficient = model_.coefficients.data() + r * n;
    for (std::size_t b = 0; b < classes; ++b) {
      sums[r * classes + b] = weighted_sum(coefficient, kernel.data(), starts_[b], starts_[b + 1]);
    }
  }
}

void DenseRbfClassifier::decision_values(std::span<const double> x, std::span<double> out) const {
  const std::size_t classes = model_.class_count();
  const std::vector<double>& rho = model_.rho;
  if (x.size() != model_.feature_count) {
    throw std::invalid_argument("dense classifier: wrong feature count");
  }
  if (out.size() != rho.size()) throw std::invalid_argument("dense classifier: wrong room");
  Scratch& room = scratch();
  room.kernel.resize(model_.support_vectors.stride());
  room.sums.resize((classes - 1) * classes);
  kernel_values(x, room.kernel);
  block_sums(room.kernel, room.sums);
  // The pair (i, j) weighs class i's vectors by coefficient row j - 1 and class j's by
  // row i, as libsvm does.
  std::size_t p = 0;
  for (std::size_t i = 0; i < classes; ++i) {
    for (std::size_t j = i + 1; j < classes; ++j) {
      out[p] = room.sums[(j - 1) * classes + i] + room.sums[i * classes + j] - rho[p];
      ++p;
    }
  }
}

Classification DenseRbfClassifier::classify(std::span<const double> x) const {
  const std::size_t classes = model_.class_count();
  Scratch& room = scratch();
  room.decisions.resize(model_.rho.size());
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
  // The winner's contests: (i, winner) for i < winner, (winner, j) for j > winner.
  double weakest = std::numeric_limits<double>::infinity();
  p = 0;
  for (std::size_t i = 0; i < classes; ++i) {
    for (std::size_t j = i + 1; j < classes; ++j, ++p) {
      if (i == winner) weakest = std::min(weakest, room.decisions[p]);
      if (j == winner) weakest = std::min(weakest, -room.decisions[p]);
    }
  }
  return {model_.labels[winner], weakest};
}

}  // namespace vemora
