/*
 * Deals the rows of each class into contiguous test blocks, derives one fold's training and test
 * rows from that deal, and searches for the largest workable number of folds. The functions
 * regroup the labels with rows_by_class and reason in positions within a class, so rows of
 * different classes may be interleaved in the input. The search runs the same numbering and
 * splitting that a caller runs afterwards, so the count it returns has been tried on these very
 * labels.
 */
#include "core/model/blocked_folds.h"

#include <algorithm>
#include <map>

namespace vemora {
namespace {

// Row positions of each class, in row order.
std::map<int, std::vector<std::size_t>> rows_by_class(std::span<const int> labels) {
  std::map<int, std::vector<std::size_t>> rows;
  for (std::size_t i = 0; i < labels.size(); ++i) rows[labels[i]].push_back(i);
  return rows;
}

// Whether the class position `p` lies within overlapping_neighbours of a row of `fold`.
bool next_to_fold(const std::vector<std::size_t>& rows, std::span<const std::size_t> fold_numbers,
                  std::size_t p, std::size_t fold) {
  // The positions are unsigned, so p - 1 at p = 0 would wrap to a huge number; the range starts at
  // 0 instead.
  const std::size_t first = p >= overlapping_neighbours ? p - overlapping_neighbours : 0;
  const std::size_t last = std::min(rows.size() - 1, p + overlapping_neighbours);
  for (std::size_t q = first; q <= last; ++q) {
    if (fold_numbers[rows[q]] == fold) return true;
  }
  return false;
}

}  // namespace

std::vector<std::size_t> blocked_fold_numbers(std::span<const int> labels, std::size_t folds) {
  std::vector<std::size_t> numbers(labels.size(), 0);
  // Leaves before the division and remainder below, which are undefined for zero folds.
  if (folds == 0) return numbers;
  for (const auto& [label, rows] : rows_by_class(labels)) {
    // Seven rows in three folds give base 2 and longer 1, so the blocks hold 3, 2 and 2 rows.
    const std::size_t base = rows.size() / folds;
    const std::size_t longer = rows.size() % folds;
    std::size_t p = 0;
    for (std::size_t fold = 0; fold < folds; ++fold) {
      const std::size_t length = base + (fold < longer ? 1 : 0);
      // p carries on from block to block; the lengths add up to rows.size(), so it ends exactly at
      // the end of the class.
      for (std::size_t i = 0; i < length; ++i) numbers[rows[p++]] = fold;
    }
  }
  return numbers;
}

FoldSplit split_for_fold(std::span<const int> labels, std::span<const std::size_t> fold_numbers,
                         std::size_t fold) {
  FoldSplit split;
  for (const auto& [label, rows] : rows_by_class(labels)) {
    for (std::size_t p = 0; p < rows.size(); ++p) {
      // Six rows of a class in three folds are numbered 0 0 1 1 2 2. Fold 1 tests positions 2 and
      // 3, leaves out 1 and 4, and trains on 0 and 5.
      if (fold_numbers[rows[p]] == fold) {
        split.test.push_back(rows[p]);
      } else if (!next_to_fold(rows, fold_numbers, p, fold)) {
        split.train.push_back(rows[p]);
      }
    }
  }
  // Rows were gathered class by class, so sorting is what restores the row order across classes.
  std::sort(split.train.begin(), split.train.end());
  std::sort(split.test.begin(), split.test.end());
  return split;
}

FoldChoice choose_fold_count(std::span<const int> labels, std::size_t wanted) {
  const auto classes = rows_by_class(labels);
  FoldChoice choice;
  choice.classes = classes.size();
  if (classes.empty()) return choice;
  auto fewest = classes.begin();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // The strict comparison keeps the first of equally small classes, which is the smallest label
    // in map order.
    if (it->second.size() < fewest->second.size()) fewest = it;
  }
  choice.fewest_class = fewest->first;
  choice.fewest_windows = fewest->second.size();
  if (classes.size() < 2) return choice;
  // Capping at the smallest class gives every fold a test row of every class, so only the training
  // side is checked below. Three windows fail: with 3 folds the middle one loses both neighbours,
  // and with 2 folds (0 0 1) fold 0 leaves nothing to train on. Four windows pass even with 4
  // folds.
  for (std::size_t folds = std::min(wanted, fewest->second.size()); folds >= 2; --folds) {
    const std::vector<std::size_t> numbers = blocked_fold_numbers(labels, folds);
    bool every_fold_trains_every_class = true;
    for (std::size_t fold = 0; fold < folds && every_fold_trains_every_class; ++fold) {
      const FoldSplit split = split_for_fold(labels, numbers, fold);
      // Not a structured binding: clang 14 cannot capture one in a lambda.
      for (const auto& entry : classes) {
        const auto& label = entry.first;
        const bool trained = std::any_of(split.train.begin(), split.train.end(),
                                         [&](std::size_t row) { return labels[row] == label; });
        if (!trained) every_fold_trains_every_class = false;
      }
    }
    if (every_fold_trains_every_class) {
      choice.folds = folds;
      return choice;
    }
  }
  return choice;
}

}  // namespace vemora
