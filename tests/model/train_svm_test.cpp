/*
 * Trains classifiers on small synthetic gesture tables and checks the chosen feature columns, the
 * stacked rows and labels, and the exact console lines. Most cases start from one pair of
 * well-separated gestures and then add, flatten or spoil windows to reach a particular branch.
 * Console output is captured around the training calls, so what a capture holds depends on where
 * it is created or cleared. A failed training yields an empty result, which lets a caller keep the
 * model it already has.
 */
#include "core/model/train_svm.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/console.h"
#include "model_test_data.h"

namespace vemora {
namespace {

// Selects the first channel group alone, which gives the eight columns FSR_1 to FSR_8.
constexpr std::array<bool, 5> fmg_only{true, false, false, false, false};

// Gives labels 1 and 2 with centres 1.0 and 3.0, so the gestures differ by about 2.0 in each
// column against noise of deviation 0.05. The default of 14 windows each makes the 28 rows that
// later tests count on.
OrderedMap<RmsTable> two_gestures(std::size_t windows = 14) {
  OrderedMap<RmsTable> cut_rms;
  cut_rms["closed"] = test::cluster_table(1.0, 1, windows);
  cut_rms["flexion"] = test::cluster_table(3.0, 2, windows);
  return cut_rms;
}

TEST(TrainSvm, FeatureColumnsFollowTheFixedGroupOrder) {
  struct Case {
    std::array<bool, 5> ticked;
    std::size_t k;
    const char* first;
    const char* last;
  };
  // The third case skips groups between its two ticked ones: 3 + 3 columns give k = 6, with the
  // gravity columns still ahead of linear acceleration.
  const Case cases[] = {
      {{true, false, false, false, false}, 8, "FSR_1", "FSR_8"},
      {{true, false, false, false, true}, 11, "FSR_1", "EULER_ANGLE_Z"},
      {{false, true, false, true, false}, 6, "GRAVITY_X", "LINEAR_ACCELERATION_Z"},
      {{true, true, true, true, true}, 20, "FSR_1", "EULER_ANGLE_Z"},
  };
  for (const Case& c : cases) {
    console::Capture capture;
    const auto training = train_svm(c.ticked, two_gestures());
    ASSERT_TRUE(training);
    const ColumnList& names = training->chosen_data_header;
    ASSERT_EQ(names.size(), c.k);
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names.back(), c.last);
    // The rows carry a time column, but it must not become a feature even with all five groups
    // ticked.
    EXPECT_EQ(std::count(names.begin(), names.end(), "t"), 0);
    EXPECT_EQ(training->pipeline.feature_names(), names);
  }
  // A fresh capture, so the exact comparison below sees the output of this one training only.
  console::Capture capture;
  const auto training = train_svm({true, false, false, false, true}, two_gestures());
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', "
                                      "'FSR_7', 'FSR_8', 'EULER_ANGLE_X', 'EULER_ANGLE_Y', "
                                      "'EULER_ANGLE_Z']",
                                      "Support Vector Machine is trained"}));
}

TEST(TrainSvm, StacksGesturesInOrderWithTheirLabels) {
  OrderedMap<RmsTable> cut_rms = two_gestures();
  cut_rms["empty"] = RmsTable{};  // adds no rows
  console::Capture capture;
  const auto training = train_svm(fmg_only, cut_rms);
  ASSERT_TRUE(training);
  const FeatureTable& data = training->svm_data;
  ASSERT_EQ(data.rows(), 28u);
  EXPECT_EQ(data.columns, header_fsr);
  std::vector<int> expected(14, 1);
  expected.insert(expected.end(), 14, 2);
  EXPECT_EQ(training->labels, expected);
  // The stacked table holds the raw window values, not standardised ones. Rows 0 to 13 come from
  // "closed" and 14 to 27 from "flexion", so row 14 is the first flexion window and row 20 must be
  // predicted as 2.
  EXPECT_EQ(data.row(0)[0], cut_rms.at("closed").values[0][0]);
  EXPECT_EQ(data.row(13)[7], cut_rms.at("closed").values[13][7]);
  EXPECT_EQ(data.row(14)[3], cut_rms.at("flexion").values[0][3]);
  EXPECT_EQ(training->pipeline.predict(data.row(20)), 2);
}

TEST(TrainSvm, EachFailureIsOneLineAndChangesNothing) {
  // Two gestures are present but only one has windows, so the check has to count gestures with
  // data rather than map entries.
  OrderedMap<RmsTable> one_gesture;
  one_gesture["closed"] = test::cluster_table(1.0, 1, 14);
  one_gesture["rest"] = RmsTable{};
  OrderedMap<RmsTable> no_windows;
  no_windows["closed"] = RmsTable{};
  no_windows["flexion"] = RmsTable{};
  // Labels still differ here, but with 0.1 in every cell no column can tell the gestures apart.
  OrderedMap<RmsTable> constant = two_gestures();
  for (auto& [name, table] : constant) {
    for (auto& row : table.values) row.fill(0.1);
  }
  // Losing all 14 flexion windows leaves "closed" alone, so this case ends in the same line as a
  // single gesture.
  OrderedMap<RmsTable> all_nan = two_gestures();
  for (auto& row : all_nan["flexion"].values) row[2] = std::numeric_limits<double>::quiet_NaN();
  // Long recordings whose every window holds a NaN (in one column or another): the line
  // names the cause, not the length of the recordings.
  OrderedMap<RmsTable> nothing_finite = two_gestures();
  // The gesture stacked first spoils column 4 (FSR_5) and the second column 1 (FSR_2). The
  // expected line names FSR_2 first, so the names follow column order, not the order in which they
  // were met.
  for (auto& row : nothing_finite["closed"].values)
    row[4] = std::numeric_limits<double>::infinity();
  for (auto& row : nothing_finite["flexion"].values)
    row[1] = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* name;
    std::array<bool, 5> ticked;
    const OrderedMap<RmsTable>* cut_rms;
    const char* line;
  };
  // The "no group" case also has just one gesture with windows, which pins the group check as the
  // one reported first.
  const Case cases[] = {
      {"no group",
       {false, false, false, false, false},
       &one_gesture,
       "Training failed: no channel group is chosen; the model was not changed"},
      {"no windows", fmg_only, &no_windows,
       "Training failed: there are no windows to train on (a gesture needs at least 127 "
       "recorded rows for one window); the model was not changed"},
      {"one class", fmg_only, &one_gesture,
       "Training failed: only ['closed'] has windows, at least two gestures need them; the "
       "model was not changed"},
      {"constant", fmg_only, &constant,
       "Training failed: every feature is constant over the training windows; the model was "
       "not changed"},
      {"every window of one gesture not finite", fmg_only, &all_nan,
       "Training failed: only ['closed'] has windows, at least two gestures need them; the "
       "model was not changed"},
      {"every window of every gesture not finite", fmg_only, &nothing_finite,
       "Training failed: all 28 windows held values that are not finite numbers in ['FSR_2', "
       "'FSR_5']; the model was not changed"},
  };

  // The window keeps what a successful training gave and replaces it only on success.
  console::Capture capture;
  Training in_use = *train_svm(fmg_only, two_gestures());
  // The serialised text stands for the whole model, so comparing it after each case shows whether
  // a failed training altered it.
  const std::string model_before = in_use.pipeline.to_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without clearing, lines of earlier cases would pile up; the count after the loop relies on
    // holding the last case's output alone.
    capture.clear();
    if (auto training = train_svm(c.ticked, *c.cut_rms)) in_use = std::move(*training);
    EXPECT_EQ(capture.lines().back(), c.line);
    EXPECT_EQ(in_use.pipeline.to_text(), model_before);
    EXPECT_EQ(in_use.chosen_data_header, header_fsr);
    EXPECT_EQ(in_use.svm_data.rows(), 28u);
  }
  // The columns, a line per gesture with windows left out, the failure.
  EXPECT_EQ(capture.lines().size(), 4u);
}

TEST(TrainSvm, WindowsWithNonFiniteChosenValuesAreLeftOut) {
  OrderedMap<RmsTable> cut_rms = two_gestures();
  cut_rms["closed"].values[3][5] = std::numeric_limits<double>::quiet_NaN();
  // Window 7 is bad in two chosen columns yet counts as one left-out window, and FSR_6, also bad
  // in window 3, is named once.
  cut_rms["closed"].values[7][1] = std::numeric_limits<double>::infinity();
  cut_rms["closed"].values[7][5] = std::numeric_limits<double>::quiet_NaN();
  cut_rms["flexion"].values[0][19] = std::numeric_limits<double>::quiet_NaN();  // not chosen
  console::Capture capture;
  const auto training = train_svm(fmg_only, cut_rms);
  ASSERT_TRUE(training);
  // 12 windows of "closed" and all 14 of "flexion" remain. Labels must shrink along with the rows,
  // or they would no longer line up.
  EXPECT_EQ(training->svm_data.rows(), 26u);
  EXPECT_EQ(training->labels.size(), 26u);
  // With window 3 dropped, window 4 moves up into its place.
  EXPECT_EQ(training->svm_data.row(3)[0], cut_rms.at("closed").values[4][0]);
  for (const double v : training->svm_data.values) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', 'FSR_7', 'FSR_8']",
                "Left out 2 windows of 'closed' holding values that are not finite numbers in "
                "['FSR_2', 'FSR_6']",
                "Support Vector Machine is trained"}));
}

}  // namespace
}  // namespace vemora
