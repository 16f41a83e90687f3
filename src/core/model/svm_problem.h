#pragma once
// The storage of a libsvm training problem: every row's nodes in one block (dense: the
// feature values at indices 1..k, then the -1 terminator), the row pointers and the
// labels. libsvm's svm_train keeps pointers into these nodes in the model it returns,
// so a SvmProblem must outlive that model; SvmModel::train copies what it needs out of
// the trained model before either goes.
#include <svm.h>

#include <cstddef>
#include <vector>

namespace vemora {

class SvmProblem {
 public:
  // Room for `rows` rows of `features` values, allocated once.
  SvmProblem(std::size_t rows, std::size_t features);

  SvmProblem(const SvmProblem&) = delete;
  SvmProblem& operator=(const SvmProblem&) = delete;
  SvmProblem(SvmProblem&&) = default;
  SvmProblem& operator=(SvmProblem&&) = default;

  std::size_t rows() const { return labels_.size(); }
  std::size_t features() const { return features_; }

  void set_value(std::size_t row, std::size_t feature, double value) {
    nodes_[row * (features_ + 1) + feature].value = value;
  }
  double value(std::size_t row, std::size_t feature) const {
    return nodes_[row * (features_ + 1) + feature].value;
  }
  void set_label(std::size_t row, int label) { labels_[row] = label; }

  // The problem as libsvm takes it, pointing into this object's storage. libsvm only
  // reads through these pointers.
  svm_problem view() const;

 private:
  std::size_t features_;
  std::vector<svm_node> nodes_;
  std::vector<svm_node*> row_starts_;
  std::vector<double> labels_;
};

}  // namespace vemora
