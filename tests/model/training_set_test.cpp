/*
 * Checks how recorded rows become a training set: cut_data trims a gesture's rows,
 * calculate_rms_over_windows reduces what is left to one row of RMS values per window, and
 * prepare_training_set runs both for each gesture and adds the class numbers. The rows from
 * test::numbered_rows hold their own position, so a single value tells which raw row was kept. A
 * console::Capture is set up before the calls under test, because several tests also compare the
 * printed lines and their order.
 */
#include "core/model/training_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/console.h"
#include "model_test_data.h"

namespace vemora {
namespace {

// One input length with its expected result. kept is n - 1 - first_kept, since the range ends
// before the last row, and it stops at 0 when there is no row at all.
struct CutCase {
  std::size_t n;
  std::size_t first_kept;  // raw index of the first kept row
  std::size_t kept;
};

TEST(CutData, KeepsFromTheNearestFifthUpToTheLastRowExcluded) {
  const CutCase cases[] = {{0, 0, 0},      {1, 0, 0},      {2, 0, 1},       {5, 1, 3},
                           {126, 25, 100}, {127, 25, 101}, {503, 101, 401}, {1000, 200, 799}};
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.n);
    const SampleRows rows = test::numbered_rows(c.n);
    console::Capture capture;
    const SampleRows kept = cut_data(rows);
    ASSERT_EQ(kept.size(), c.kept);
    // front() and back() are undefined on an empty vector, so lengths 0 and 1 skip them; the
    // printed line is still expected.
    if (c.kept > 0) {
      EXPECT_EQ(kept.front()[0], static_cast<double>(c.first_kept));
      EXPECT_EQ(kept.back()[0], static_cast<double>(c.n - 2));  // the last row is dropped
    }
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Data windows cut"});
  }
}

// The cut keeps raw rows 200 to 998, 799 in all. Cut points 100, 150 and so on up to 750 lie below
// 799, which makes 14 windows. The window at cut point c covers kept rows c - 74 to c - 1: the
// first is 26..99 (raw 226..299), the last 676..749 (raw 876..949).
TEST(WindowRms, WorkedExampleOfAThousandRows) {
  const SampleRows raw = test::numbered_rows(1000);
  console::Capture capture;
  const RmsTable table = calculate_rms_over_windows(cut_data(raw));
  ASSERT_EQ(table.size(), 14u);
  // The class numbers are not set at this stage; they are present only in the result of
  // prepare_training_set.
  EXPECT_TRUE(table.classes.empty());

  // Raw rows 226..299 and 876..949 hold their own positions in every column.
  auto rms_of_positions = [](double first, double last) {
    double sum = 0.0;
    for (double x = first; x <= last; x += 1.0) sum += x * x;
    return std::sqrt(sum / 74.0);
  };
  EXPECT_DOUBLE_EQ(table.values.front()[0], rms_of_positions(226, 299));
  EXPECT_DOUBLE_EQ(table.values.back()[7], rms_of_positions(876, 949));
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"Data windows cut", "Window RMS calculated"}));
}

TEST(WindowRms, CountFollowsTheCutPointsBelowN) {
  for (std::size_t n = 0; n <= 1200; ++n) {
    std::size_t expected = 0;
    for (std::size_t cut = 100; cut < n; cut += 50) ++expected;
    ASSERT_EQ(window_count(n), expected) << n;
    // n is unsigned, so n - 101 would wrap to a huge number for 100 rows or fewer.
    if (n > 100) {
      ASSERT_EQ(window_count(n), (n - 101) / 50 + 1) << n;
    }
  }
  console::Capture capture;
  // The cut point must be strictly below n: 400 counts for 401 rows but not for 400.
  EXPECT_EQ(calculate_rms_over_windows(test::numbered_rows(401)).size(), 7u);
  EXPECT_EQ(calculate_rms_over_windows(test::numbered_rows(400)).size(), 6u);
  EXPECT_EQ(calculate_rms_over_windows(test::numbered_rows(101)).size(), 1u);
  EXPECT_EQ(calculate_rms_over_windows(test::numbered_rows(100)).size(), 0u);
}

TEST(WindowRms, CarriesTheRmsOfTheTimestamp) {
  SampleRows rows = test::numbered_rows(101);
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r][t_column] = 1.7e9 + 0.01 * r;
  console::Capture capture;
  const RmsTable table = calculate_rms_over_windows(rows);
  ASSERT_EQ(table.size(), 1u);
  double sum = 0.0;
  for (std::size_t r = 26; r < 100; ++r) sum += rows[r][t_column] * rows[r][t_column];
  EXPECT_DOUBLE_EQ(table.values[0][t_column], std::sqrt(sum / 74.0));
  EXPECT_NEAR(table.values[0][t_column], 1.7e9 + 0.01 * 62.5, 1e-3);  // about the mean
}

TEST(WindowRms, NonFiniteValueOnlyTaintsItsOwnWindowAndColumn) {
  SampleRows rows = test::numbered_rows(200);
  rows[30][9] = std::numeric_limits<double>::quiet_NaN();  // in window 1 only (26..99)
  console::Capture capture;
  const RmsTable table = calculate_rms_over_windows(rows);
  // Cut points 100 and 150 give windows 26..99 and 76..149. They share rows 76 to 99, where a NaN
  // would reach both; row 30 lies before the overlap.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(std::isnan(table.values[0][9]));
  EXPECT_TRUE(std::isfinite(table.values[0][8]));
  EXPECT_TRUE(std::isfinite(table.values[1][9]));
}

TEST(PrepareTrainingSet, NumbersGesturesInFirstRecordedOrder) {
  // First recording: closed, then extension; second recording: flexion, then closed.
  OrderedMap<SampleRows> raw;
  raw["closed"] = test::numbered_rows(500);
  raw["extension"] = test::numbered_rows(300);
  raw["flexion"] = test::numbered_rows(400);
  const SampleRows again = test::numbered_rows(500, 500.0);
  raw["closed"].insert(raw["closed"].end(), again.begin(), again.end());

  console::Capture capture;
  const TrainingSet set = prepare_training_set(raw);
  EXPECT_EQ(set.classification_definition,
            (std::map<int, std::string>{{1, "closed"}, {2, "extension"}, {3, "flexion"}}));
  EXPECT_EQ(set.cut_rms.keys(), (std::vector<std::string>{"closed", "extension", "flexion"}));

  // The two recordings of closed are cut as one list of 1000 rows.
  const RmsTable& closed = set.cut_rms.at("closed");
  EXPECT_EQ(set.raw_cut.at("closed").size(), 799u);
  EXPECT_EQ(set.raw_cut.at("closed").front()[0], 200.0);
  EXPECT_EQ(closed.size(), 14u);
  EXPECT_EQ(closed.classes, std::vector<int>(14, 1));
  // 400 rows are cut from 80 on and leave 319, hence (319 - 101) / 50 + 1 = 5 windows.
  EXPECT_EQ(set.cut_rms.at("flexion").classes, std::vector<int>(window_count(319), 3));

  // Every gesture is cut before the first RMS is calculated, and the class definition is printed
  // last.
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"Data windows cut", "Data windows cut", "Data windows cut",
                                      "Window RMS calculated", "Window RMS calculated",
                                      "Window RMS calculated",
                                      "{1: 'closed', 2: 'extension', 3: 'flexion'}"}));
}

// The order closed, rest, flexion is not alphabetical, so the numbers must follow insertion. The
// empty gesture still uses up number 2; skipping it would shift flexion to 2. Of the 127 rows of
// closed 101 remain, just enough for one window.
TEST(PrepareTrainingSet, GestureWithoutRowsKeepsItsNumber) {
  OrderedMap<SampleRows> raw;
  raw["closed"] = test::numbered_rows(127);
  raw["rest"] = {};
  raw["flexion"] = test::numbered_rows(1000);
  console::Capture capture;
  const TrainingSet set = prepare_training_set(raw);
  EXPECT_EQ(set.classification_definition.at(2), "rest");
  EXPECT_TRUE(set.cut_rms.at("rest").empty());
  EXPECT_TRUE(set.cut_rms.at("rest").classes.empty());
  EXPECT_EQ(set.cut_rms.at("closed").classes, std::vector<int>{1});
  EXPECT_EQ(set.cut_rms.at("flexion").classes, std::vector<int>(14, 3));
  EXPECT_EQ(capture.lines().back(), "{1: 'closed', 2: 'rest', 3: 'flexion'}");
}

}  // namespace
}  // namespace vemora
