#pragma once
// Blocked folds for judging a classifier on windows that overlap their neighbours.
//
// A gesture's windows are cut from one recording, 74 rows every 50, so each shares 24
// rows with the window before and after it. A random split would put near-copies of a
// test window into the training set and praise the model for remembering them. Here each
// gesture's windows (in their order) are cut into contiguous blocks, one per fold, and a
// fold is tested on its blocks while the model is trained on the rest, less the one
// window on each side of each test block that still shares rows with it.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vemora {

// Windows on each side of a test block that are kept out of the training set.
inline constexpr std::size_t overlapping_neighbours = 1;

// For each row, the fold (0..folds-1) that tests it: the rows of each class, in their
// order, fall into `folds` contiguous blocks of near-equal size, the first blocks one
// row longer when the count does not divide. Every class needs at least `folds` rows.
std::vector<std::size_t> blocked_fold_numbers(std::span<const int> labels, std::size_t folds);

// The rows one fold tests and the rows it trains on, both ascending.
struct FoldSplit {
  std::vector<std::size_t> train;
  std::vector<std::size_t> test;
};

FoldSplit split_for_fold(std::span<const int> labels, std::span<const std::size_t> fold_numbers,
                         std::size_t fold);

// The most folds, up to `wanted`, for which every fold tests at least one window of
// every class and trains on at least one; 0 when not even two folds can (fewer than two
// classes, or a class with fewer than 4 windows).
struct FoldChoice {
  std::size_t folds = 0;
  std::size_t classes = 0;
  int fewest_class = 0;  // the class with the fewest windows, and their count
  std::size_t fewest_windows = 0;
};
FoldChoice choose_fold_count(std::span<const int> labels, std::size_t wanted);

}  // namespace vemora
