// Cross-validation of the gesture pipeline and the report's figures.
#include "core/model/cross_validation.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/control/control_settings.h"
#include "core/model/model_report.h"

namespace vemora {
namespace {

const std::map<int, std::string> names = {{1, "closed"}, {2, "flexion"}, {3, "pinch"}};

// Two features; class 1 near (0, 0), class 2 near (10, 10), class 3 near (0, 10), each
// window a little off its centre. `stray` windows of class 1 (by position) sit at class
// 2's centre instead.
struct Set {
  FeatureTable data;
  std::vector<int> labels;
};

Set clusters(std::size_t per_class, const std::vector<std::size_t>& stray = {}) {
  const double centres[3][2] = {{0, 0}, {10, 10}, {0, 10}};
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 0.3);
  Set set;
  set.data.columns = {"FSR_1", "FSR_2"};
  for (int c = 0; c < 3; ++c) {
    for (std::size_t w = 0; w < per_class; ++w) {
      const bool strays = c == 0 && std::find(stray.begin(), stray.end(), w) != stray.end();
      const double* centre = centres[strays ? 1 : c];
      set.data.values.push_back(centre[0] + noise(random));
      set.data.values.push_back(centre[1] + noise(random));
      set.labels.push_back(c + 1);
    }
  }
  return set;
}

TEST(CrossValidation, CountsEachWindowOnceAndFindsTheStrayWindows) {
  // Windows 3 and 11 of "closed" look like "flexion": whichever fold tests them, the
  // model trained on the rest names them "flexion"; every other window is named right.
  const Set set = clusters(15, {3, 11});
  const CrossValidation result = cross_validate(set.data, set.labels, names);
  ASSERT_TRUE(result.report) << result.why_not;
  const ModelReport& report = *result.report;
  EXPECT_EQ(report.folds, 5u);
  EXPECT_EQ(report.classes, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(report.gestures, (std::vector<std::string>{"closed", "flexion", "pinch"}));
  const std::vector<std::size_t> expected = {13, 2,  0,  //
                                             0,  15, 0,  //
                                             0,  0,  15};
  EXPECT_EQ(report.confusion, expected);
  ASSERT_EQ(report.fold_accuracy.size(), 5u);
  // Stray window 3 is in fold 1 (windows 3..5), window 11 in fold 3 (9..11).
  const std::vector<double> fold_accuracy = {1.0, 8.0 / 9.0, 1.0, 8.0 / 9.0, 1.0};
  for (std::size_t f = 0; f < 5; ++f) EXPECT_DOUBLE_EQ(report.fold_accuracy[f], fold_accuracy[f]);
}

// The post-processing figures and the baseline come from the same held-out windows: the
// curve starts where nothing is rejected and never falls, the plain decisions (vote of 1)
// are the report's accuracy, and the vote is run over each fold's three-window gesture
// blocks. With the stray windows 3 (first of fold 1's block 3..5) and 11 (last of fold
// 3's block 9..11), the 15 blocks have 30 followers: no vote changes twice (2 > 1, and
// 1 > 2); a vote of 3 keeps the first stray answer through the tie ([2], [2 1] keeps 2,
// [2 1 1] 1: one change, two wrong) and outvotes the second ([1 1 2] is 1).
TEST(CrossValidation, HeldOutFiguresAndTheBaselineComeFromTheSameFolds) {
  const Set set = clusters(15, {3, 11});
  const CrossValidation result = cross_validate(set.data, set.labels, names);
  ASSERT_TRUE(result.report) << result.why_not;
  const ModelReport& report = *result.report;

  const std::vector<double> thresholds = report_thresholds();
  ASSERT_EQ(report.threshold_curve.size(), thresholds.size());
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    EXPECT_EQ(report.threshold_curve[i].threshold, thresholds[i]);
    if (i > 0) {
      EXPECT_GE(report.threshold_curve[i].rejection_rate,
                report.threshold_curve[i - 1].rejection_rate);
    }
  }
  // Clusters this far apart: every answer won all its contests, a confidence above 0.
  EXPECT_EQ(report.threshold_curve.front().rejection_rate, 0.0);
  ASSERT_TRUE(report.threshold_curve.front().error_rate);
  EXPECT_DOUBLE_EQ(*report.threshold_curve.front().error_rate, 2.0 / 45);

  ASSERT_EQ(report.votes.size(), vote_lengths.size());
  EXPECT_EQ(report.votes[0].vote_length, 1u);
  EXPECT_DOUBLE_EQ(report.votes[0].accuracy, report.accuracy());
  EXPECT_DOUBLE_EQ(report.votes[0].instability, 2.0 / 30);
  for (std::size_t v = 1; v < report.votes.size(); ++v) {
    SCOPED_TRACE(report.votes[v].vote_length);
    EXPECT_EQ(report.votes[v].vote_length, vote_lengths[v]);
    EXPECT_DOUBLE_EQ(report.votes[v].instability, 1.0 / 30);
    EXPECT_DOUBLE_EQ(report.votes[v].accuracy, 43.0 / 45);
  }

  // The baseline also names the stray windows for the gesture they sit on.
  ASSERT_EQ(report.lda_fold_accuracy.size(), 5u);
  for (std::size_t f = 0; f < 5; ++f) {
    EXPECT_DOUBLE_EQ(report.lda_fold_accuracy[f], report.fold_accuracy[f]);
  }
  EXPECT_DOUBLE_EQ(report.lda_accuracy, 43.0 / 45);
}

// A column that never changes leaves the pooled covariance singular: the baseline still
// fits, and the report is made as without the column.
TEST(CrossValidation, AConstantColumnStillGivesTheBaseline) {
  const Set plain = clusters(15);
  Set set;
  set.labels = plain.labels;
  set.data.columns = {"FSR_1", "FSR_2", "FSR_3"};
  for (std::size_t r = 0; r < plain.data.rows(); ++r) {
    const auto row = plain.data.row(r);
    set.data.values.insert(set.data.values.end(), row.begin(), row.end());
    set.data.values.push_back(7.0);
  }
  const CrossValidation result = cross_validate(set.data, set.labels, names);
  ASSERT_TRUE(result.report) << result.why_not;
  ASSERT_EQ(result.report->lda_fold_accuracy.size(), 5u);
  EXPECT_DOUBLE_EQ(result.report->lda_accuracy, 1.0);
  EXPECT_DOUBLE_EQ(result.report->accuracy(), 1.0);
}

TEST(CrossValidation, FewWindowsGiveFewerFoldsOrAPlainReason) {
  struct Case {
    std::size_t per_class;
    std::size_t folds;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {4, 4, ""},
      {3, 0,
       "'closed' has only 3 windows, and judging the model needs at least 4 windows of "
       "every gesture (record it for longer)"},
  };
  for (const Case& c : cases) {
    const Set set = clusters(c.per_class);
    const CrossValidation result = cross_validate(set.data, set.labels, names);
    EXPECT_EQ(result.report ? result.report->folds : 0u, c.folds);
    EXPECT_EQ(result.why_not, c.reason);
  }
}

TEST(CrossValidation, StopsWhenCancelledAndRefusesMismatchedData) {
  const Set set = clusters(10);
  int asked = 0;
  const CrossValidation cancelled =
      cross_validate(set.data, set.labels, names, 5, [&] { return ++asked > 2; });
  EXPECT_FALSE(cancelled.report);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(cancelled.why_not.empty());

  std::vector<int> short_labels(set.labels.begin(), set.labels.end() - 1);
  const CrossValidation mismatched = cross_validate(set.data, short_labels, names);
  EXPECT_FALSE(mismatched.report);
  EXPECT_FALSE(mismatched.why_not.empty());
}

// A report made by hand: recall per row, precision per column, accuracy on the diagonal.
TEST(ModelReportFigures, ReadTheConfusionMatrixAsRowsTrueColumnsPredicted) {
  ModelReport report;
  report.classes = {1, 2, 3};
  report.gestures = {"closed", "flexion", "pinch"};
  report.folds = 5;
  report.confusion = {8, 2, 0,  //
                      1, 9, 0,  //
                      3, 1, 0};
  EXPECT_EQ(report.total(), 24u);
  EXPECT_DOUBLE_EQ(report.accuracy(), 17.0 / 24.0);
  EXPECT_DOUBLE_EQ(report.recall(0), 0.8);
  EXPECT_DOUBLE_EQ(report.recall(1), 0.9);
  EXPECT_DOUBLE_EQ(report.recall(2), 0.0);
  EXPECT_DOUBLE_EQ(*report.precision(0), 8.0 / 12.0);
  EXPECT_DOUBLE_EQ(*report.precision(1), 0.75);
  EXPECT_FALSE(report.precision(2)) << "no window was named pinch";

  const std::vector<std::string> expected = {
      "Cross-validated accuracy: 70.8 % (5 folds)",
      "'closed': recall 80.0 %, precision 66.7 % (10 windows)",
      "'flexion': recall 90.0 %, precision 75.0 % (10 windows)",
      "'pinch': recall 0.0 %, precision none (never predicted) (4 windows)",
      "Confusion matrix (rows: true gesture, columns: predicted): ['closed', 'flexion', "
      "'pinch']",
      "'closed': [8, 2, 0]",
      "'flexion': [1, 9, 0]",
      "'pinch': [3, 1, 0]",
  };
  EXPECT_EQ(report_lines(report), expected);
}

}  // namespace
}  // namespace vemora
