#pragma once
// The support vectors of a fitted RBF model, held once, in the one layout every use
// reads: feature-major (feature 0 of every vector, then feature 1, ...), each feature's
// row padded with zero vectors to whole blocks. The live classifier takes a block of
// vectors against one feature of a window at a time without a horizontal sum; the model
// file writes and reads the values through value() and set(); libsvm's node form is made
// from it only when someone asks for a libsvm model (comparisons, benchmarks).
#include <cstddef>
#include <span>
#include <vector>

namespace vemora {

class SupportVectorMatrix {
 public:
  // Vectors are taken in blocks of this many: one block's sums stay in vector registers
  // (eight AVX2 registers) while the features go by.
  static constexpr std::size_t block = 32;

  SupportVectorMatrix() = default;
  // `count` vectors of `features` values, all zero, allocated once.
  SupportVectorMatrix(std::size_t count, std::size_t features);
  // From one row of `features` values per vector (row-major).
  static SupportVectorMatrix from_rows(std::span<const double> rows, std::size_t features);

  // The row length of each feature: `count` rounded up to whole blocks.
  static std::size_t stride_for(std::size_t count) { return (count + block - 1) / block * block; }
  // What the values of `count` vectors of `features` values take in memory.
  static std::size_t bytes_for(std::size_t count, std::size_t features) {
    return stride_for(count) * features * sizeof(double);
  }

  std::size_t count() const { return count_; }
  std::size_t features() const { return features_; }
  std::size_t stride() const { return stride_; }

  // Feature j (from 0) of vector i.
  double value(std::size_t i, std::size_t j) const { return values_[j * stride_ + i]; }
  void set(std::size_t i, std::size_t j, double value) { values_[j * stride_ + i] = value; }
  // Feature j of every vector, then the padding: stride() values.
  const double* feature(std::size_t j) const { return values_.data() + j * stride_; }

 private:
  std::size_t count_ = 0;
  std::size_t features_ = 0;
  std::size_t stride_ = 0;
  std::vector<double> values_;
};

}  // namespace vemora
