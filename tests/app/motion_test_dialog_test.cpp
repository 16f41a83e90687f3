// The Motion Test dialog: a row per gesture and one overall, and the bars of each
// gesture's completion rate and real-time accuracy.
#include "motion_test_dialog.h"
#include "support/motion_trials.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QPushButton>
#include <QTableWidget>
#include <optional>
#include <string>
#include <vector>

namespace vemora {
namespace {

QStringList row_texts(const QTableWidget* table, int row) {
  QStringList texts;
  for (int column = 0; column < table->columnCount(); ++column) {
    // item() returns null for a cell that was never set, so a table passed here must have an item
    // in every column of the row, "-" included.
    texts << table->item(row, column)->text();
  }
  return texts;
}

TEST(MotionTestDialog, ShowsARowPerGestureAnOverallRowAndTheBars) {
  MotionTestDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Motion Test");
  EXPECT_EQ(dialog.figures()->rowCount(), 0);

  // The pinch trials differ in length so that pooled and averaged accuracy come apart: (20 + 5) of
  // (25 + 40) is 38.5 %, while the mean of 80 % and 12.5 % would be 46.3 %. Overall it is 25 of
  // 115, 21.7 %. Missing times stay out of the means: pinch selection is (0.5 + 1.0) / 2 = 0.75 s,
  // completion 1.5 s from one trial. The fist row comes first although a pinch trial ran first.
  const MotionTestResult result = summarize_motion_test(
      {
          testing::motion_trial(1, 2, "pinch", 0.5, 1.5, 25, 20),
          testing::motion_trial(2, 1, "fist", std::nullopt, std::nullopt, 50, 0),
          testing::motion_trial(3, 2, "pinch", 1.0, std::nullopt, 40, 5),
      },
      {}, true);
  dialog.show_result(result);

  // This pointer is used again after the second show_result, so the dialog has to refill the same
  // table widget, not create another.
  QTableWidget* table = dialog.figures();
  ASSERT_EQ(table->rowCount(), 3);
  ASSERT_EQ(table->columnCount(), 7);
  EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Completion rate");
  EXPECT_EQ(row_texts(table, 0), (QStringList{"fist", "1", "0", "0.0 %", "-", "-", "0.0 %"}));
  EXPECT_EQ(row_texts(table, 1),
            (QStringList{"pinch", "2", "1", "50.0 %", "0.75 s", "1.50 s", "38.5 %"}));
  EXPECT_EQ(row_texts(table, 2),
            (QStringList{"overall", "3", "1", "33.3 %", "0.75 s", "1.50 s", "21.7 %"}));
  EXPECT_TRUE(table->item(2, 0)->font().bold());
  EXPECT_TRUE(dialog.summary().contains("3 trials ran before Stop ended it early"));

  // Two bars for three table rows: the overall row has none. The size is asserted first because
  // at() yields an iterator that must not be dereferenced past the data.
  ASSERT_EQ(dialog.completion_bars()->data()->size(), 2);
  EXPECT_DOUBLE_EQ(dialog.completion_bars()->data()->at(0)->value, 0.0);
  EXPECT_DOUBLE_EQ(dialog.completion_bars()->data()->at(1)->value, 50.0);
  EXPECT_DOUBLE_EQ(dialog.accuracy_bars()->data()->at(1)->value, 100.0 * 25 / 65);
  // The cast gives a null pointer if the axis has another kind of ticker. ticks() is a map keyed
  // by position, so its values come out from left to right.
  auto ticker = dialog.plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
  ASSERT_TRUE(ticker);
  EXPECT_EQ(ticker->ticks().values(), (QStringList{"fist", "pinch"}));

  // A later test replaces the figures rather than adding to them.
  dialog.show_result(
      summarize_motion_test({testing::motion_trial(1, 1, "fist", 0.2, 0.8, 20, 20)}, {}, false));
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(row_texts(table, 0),
            (QStringList{"fist", "1", "1", "100.0 %", "0.20 s", "0.80 s", "100.0 %"}));
  EXPECT_EQ(dialog.completion_bars()->data()->size(), 1);
  EXPECT_FALSE(table->item(0, 0)->font().bold());
}

TEST(MotionTestDialog, CloseHidesIt) {
  MotionTestDialog dialog;
  dialog.show();
  ASSERT_TRUE(dialog.isVisible());
  // click() runs the connected slots before it returns, so no event loop is needed before the
  // check.
  dialog.pushButtonClose->click();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace vemora
