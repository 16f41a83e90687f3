// Blocked folds: each gesture's windows fall into contiguous blocks, one per fold; a
// fold's training set keeps out the windows that overlap its test blocks.
#include "core/model/blocked_folds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vemora {
namespace {

std::vector<int> stacked(const std::vector<std::size_t>& windows_per_class) {
  std::vector<int> labels;
  for (std::size_t c = 0; c < windows_per_class.size(); ++c) {
    labels.insert(labels.end(), windows_per_class[c], static_cast<int>(c + 1));
  }
  return labels;
}

TEST(BlockedFolds, EachClassIsCutIntoContiguousBlocksLongerOnesFirst) {
  struct Case {
    std::vector<int> labels;
    std::size_t folds;
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {stacked({5, 5}), 5, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
      {stacked({7, 4}), 3, {0, 0, 0, 1, 1, 2, 2, 0, 0, 1, 2}},
      {stacked({12}), 5, {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4}},
      // Classes need not be stacked: each class's own order counts.
      {{1, 2, 1, 2, 1, 2, 1, 2}, 2, {0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocked_fold_numbers(c.labels, c.folds), c.expected);
  }
}

// For every fold: its test rows of each class are one unbroken run of that class's
// windows; no row is both tested and trained on; the training set holds no window next
// to a test window of its class; every row is tested by exactly one fold.
TEST(BlockedFolds, NoFoldSplitsABlockOrTrainsOnANeighbourOfItsTestWindows) {
  const std::vector<int> labels = stacked({23, 9, 14, 5});
  const std::size_t folds = 5;
  const auto numbers = blocked_fold_numbers(labels, folds);
  std::vector<int> tested(labels.size(), 0);
  for (std::size_t fold = 0; fold < folds; ++fold) {
    SCOPED_TRACE(fold);
    const FoldSplit split = split_for_fold(labels, numbers, fold);
    for (const std::size_t r : split.test) ++tested[r];
    std::map<int, std::vector<std::size_t>> test_by_class;
    for (const std::size_t r : split.test) test_by_class[labels[r]].push_back(r);
    ASSERT_EQ(test_by_class.size(), 4u) << "every class is tested in every fold";
    for (const auto& [label, rows] : test_by_class) {
      EXPECT_EQ(rows.back() - rows.front() + 1, rows.size()) << "class " << label;
      for (const std::size_t r : split.train) {
        if (labels[r] != label) continue;
        EXPECT_TRUE(r + 1 < rows.front() || r > rows.back() + 1)
            << "class " << label << " trains on row " << r;
      }
    }
    for (const std::size_t r : split.train) {
      EXPECT_FALSE(std::binary_search(split.test.begin(), split.test.end(), r));
    }
  }
  EXPECT_TRUE(std::all_of(tested.begin(), tested.end(), [](int n) { return n == 1; }));
}

TEST(BlockedFolds, FoldCountFallsWithTheSmallestGestureAndStopsBelowFourWindows) {
  struct Case {
    std::vector<std::size_t> windows;
    std::size_t folds;
  };
  const std::vector<Case> cases = {
      {{20, 14}, 5}, {{5, 30}, 5}, {{40, 4, 9}, 4}, {{12, 3}, 0}, {{1, 1}, 0}, {{30}, 0},
  };
  for (const Case& c : cases) {
    const FoldChoice choice = choose_fold_count(stacked(c.windows), 5);
    EXPECT_EQ(choice.folds, c.folds) << "smallest " << choice.fewest_windows;
  }
  const FoldChoice short_gesture = choose_fold_count(stacked({12, 3, 8}), 5);
  EXPECT_EQ(short_gesture.fewest_class, 2);
  EXPECT_EQ(short_gesture.fewest_windows, 3u);
  EXPECT_EQ(short_gesture.classes, 3u);
}

}  // namespace
}  // namespace vemora
