// The model report made after each training: printed, shown in the "Model report"
// dialog, saved with the session, and never shown for a model other than the current.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QDir>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/model/training_set.h"
#include "model_report_dialog.h"
#include "training_fixture.h"

namespace vemora {
namespace {

class ModelReportWindowTest : public testing::TrainingWindowTest {
 protected:
  bool has_report() const {
    std::lock_guard lock(window->session_mutex_);
    return window->model_report.has_value();
  }
  // The classes of the report in place (0 for none).
  std::size_t report_classes() const {
    std::lock_guard lock(window->session_mutex_);
    return window->model_report ? window->model_report->class_count() : 0u;
  }
  bool jobs_done() {
    return testing::wait_until([&] { return window->threadpool.activeThreadCount() == 0; }, 20000);
  }
  bool console_has_prefix(const std::string& prefix) const {
    const auto lines = console_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }
  QStringList saved_reports() const { return QDir().entryList({"*model_report.csv"}, QDir::Files); }
};

TEST_F(ModelReportWindowTest, ATrainingIsFollowedByItsReportOnTheConsoleAndInTheDialog) {
  recorded_two();
  press_train_model();
  ASSERT_TRUE(jobs_done());
  ASSERT_TRUE(testing::wait_until([&] { return window->report_dialog->has_report(); }));
  EXPECT_TRUE(has_report());

  // Two well-apart patterns of 14 windows each.
  const auto lines = console_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Cross-validated accuracy: 100.0 % (5 folds)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "'closed': recall 100.0 %, precision 100.0 % (14 windows)"),
            lines.end());

  window->actionShow_model_report->trigger();
  EXPECT_TRUE(window->report_dialog->isVisible());
  EXPECT_EQ(window->report_dialog->windowTitle(), "Model report");
  EXPECT_TRUE(window->report_dialog->summary().startsWith("Cross-validated accuracy: 100.0 %"));
  QTableWidget* grid = window->report_dialog->confusion_grid();
  ASSERT_EQ(grid->rowCount(), 2);
  ASSERT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->verticalHeaderItem(0)->text(), "closed");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "flexion");
  EXPECT_EQ(grid->item(0, 0)->text(), "14");
  EXPECT_EQ(grid->item(0, 1)->text(), "0");
  EXPECT_NE(grid->item(0, 0)->background().color(), grid->item(0, 1)->background().color());
  EXPECT_EQ(window->report_dialog->gesture_figures()->item(1, 1)->text(), "100.0 %");

  // The figures for setting the post-processing, from the same folds: the curve at every
  // threshold (nothing rejected at the lowest: each answer won its one contest), the
  // plain decisions all right, five folds and all of them beside the baseline.
  QCustomPlot* plot = window->report_dialog->threshold_plot();
  ASSERT_EQ(plot->graph(0)->dataCount(), 13);
  ASSERT_EQ(plot->graph(1)->dataCount(), 13);
  EXPECT_EQ(plot->graph(0)->data()->at(0)->key, -1.0);
  EXPECT_EQ(plot->graph(0)->data()->at(0)->value, 0.0);
  EXPECT_EQ(plot->graph(1)->data()->at(0)->value, 0.0);
  QTableWidget* votes = window->report_dialog->vote_figures();
  ASSERT_EQ(votes->rowCount(), 5);
  EXPECT_EQ(votes->verticalHeaderItem(0)->text(), "No vote");
  EXPECT_EQ(votes->verticalHeaderItem(4)->text(), "Vote of 15");
  EXPECT_EQ(votes->item(0, 1)->text(), "100.0 %");
  QTableWidget* folds = window->report_dialog->fold_figures();
  ASSERT_EQ(folds->rowCount(), 6);
  EXPECT_EQ(folds->verticalHeaderItem(5)->text(), "All");
  EXPECT_EQ(folds->item(5, 0)->text(), "100.0 %");
  EXPECT_TRUE(folds->item(5, 1)->text().endsWith(" %"));
  EXPECT_TRUE(window->isEnabled());
}

// The dialog on a report made by hand: the curve's points in percent, with a gap where
// every window was rejected; a row per vote length; the folds side by side, then all.
TEST(ModelReportDialogFigures, ShowTheCurveTheVotesAndTheBaseline) {
  ModelReport report;
  report.classes = {1, 2};
  report.gestures = {"closed", "flexion"};
  report.folds = 2;
  report.confusion = {3, 1, 0, 4};
  report.fold_accuracy = {0.75, 1.0};
  report.threshold_curve = {{-1.0, 0.0, 0.125}, {0.5, 0.25, 0.0}, {2.0, 1.0, std::nullopt}};
  report.votes = {{1, 0.5, 0.875}, {3, 0.125, 1.0}};
  report.lda_fold_accuracy = {0.5, 0.75};
  report.lda_accuracy = 0.625;
  ModelReportDialog dialog;
  dialog.show_report(report);

  const QCPGraph* error = dialog.threshold_plot()->graph(0);
  const QCPGraph* rejected = dialog.threshold_plot()->graph(1);
  ASSERT_EQ(error->dataCount(), 3);
  EXPECT_EQ(error->data()->at(0)->value, 12.5);
  EXPECT_EQ(error->data()->at(1)->value, 0.0);
  EXPECT_TRUE(std::isnan(error->data()->at(2)->value));
  EXPECT_EQ(rejected->data()->at(1)->key, 0.5);
  EXPECT_EQ(rejected->data()->at(1)->value, 25.0);
  EXPECT_EQ(rejected->data()->at(2)->value, 100.0);

  QTableWidget* votes = dialog.vote_figures();
  ASSERT_EQ(votes->rowCount(), 2);
  EXPECT_EQ(votes->verticalHeaderItem(1)->text(), "Vote of 3");
  EXPECT_EQ(votes->item(0, 0)->text(), "50.0 %");
  EXPECT_EQ(votes->item(1, 0)->text(), "12.5 %");
  EXPECT_EQ(votes->item(1, 1)->text(), "100.0 %");

  QTableWidget* folds = dialog.fold_figures();
  ASSERT_EQ(folds->rowCount(), 3);
  EXPECT_EQ(folds->horizontalHeaderItem(0)->text(), "SVM");
  EXPECT_EQ(folds->horizontalHeaderItem(1)->text(), "LDA");
  EXPECT_EQ(folds->verticalHeaderItem(0)->text(), "Fold 1");
  EXPECT_EQ(folds->item(0, 0)->text(), "75.0 %");
  EXPECT_EQ(folds->item(0, 1)->text(), "50.0 %");
  EXPECT_EQ(folds->item(2, 0)->text(), "87.5 %") << "7 of the 8 windows in the matrix";
  EXPECT_EQ(folds->item(2, 1)->text(), "62.5 %");

  dialog.show_no_report("reset");
  EXPECT_EQ(dialog.threshold_plot()->graph(0)->dataCount(), 0);
  EXPECT_EQ(dialog.vote_figures()->rowCount(), 0);
  EXPECT_EQ(dialog.fold_figures()->rowCount(), 0);
}

// A new training drops the old report at once (the dialog says the new one is being
// made), and Reset data drops it for good; a report job that finishes after either puts
// nothing in place. The second training has a third gesture, so its report is told from
// the first by its size.
TEST_F(ModelReportWindowTest, ANewTrainingOrResetDataClearsTheReport) {
  recorded_two();
  press_train_model();
  ASSERT_TRUE(jobs_done());
  ASSERT_TRUE(testing::wait_until([&] { return window->report_dialog->has_report(); }));
  EXPECT_EQ(report_classes(), 2u);

  recorded({{"pinch", testing::pattern_rows(2, 1000)}});
  press_train_model();  // no event runs between the click and the checks
  EXPECT_FALSE(window->report_dialog->has_report());
  EXPECT_TRUE(window->report_dialog->summary().contains("being judged"));
  // The new model's job may already have made its report; never is the old one there.
  EXPECT_NE(report_classes(), 2u);
  ASSERT_TRUE(jobs_done());
  ASSERT_TRUE(testing::wait_until([&] { return window->report_dialog->has_report(); }));
  EXPECT_EQ(report_classes(), 3u);
  EXPECT_EQ(window->report_dialog->confusion_grid()->rowCount(), 3);

  press_train_model();
  window->pushButtonResetData->click();  // before the new report job can finish
  ASSERT_TRUE(jobs_done());
  QCoreApplication::processEvents();
  EXPECT_FALSE(has_report());
  EXPECT_FALSE(window->report_dialog->has_report());
  EXPECT_TRUE(window->report_dialog->summary().contains("reset"));
  EXPECT_EQ(window->report_dialog->vote_figures()->rowCount(), 0);
  EXPECT_EQ(window->report_dialog->threshold_plot()->graph(0)->dataCount(), 0);
}

TEST_F(ModelReportWindowTest, TooFewWindowsGiveAPlainLineAndNoReport) {
  std::size_t rows = 130;
  while (window_count(cut_data(testing::pattern_rows(0, rows)).size()) < 3) rows += 10;
  recorded(
      {{"closed", testing::pattern_rows(0, rows)}, {"flexion", testing::pattern_rows(1, 1000)}});
  press_train_model();
  ASSERT_TRUE(jobs_done());
  QCoreApplication::processEvents();
  EXPECT_TRUE(model_trained());
  EXPECT_FALSE(has_report());
  EXPECT_TRUE(console_has_prefix("No model report: 'closed' has only 3 windows"));
  EXPECT_TRUE(window->report_dialog->summary().startsWith("No model report: 'closed'"));
}

// Save Session writes the report beside the model it judges, and none once it is gone.
TEST_F(ModelReportWindowTest, SaveSessionWritesTheReportOfTheSavedModelOnly) {
  recorded_two();
  press_train_model();
  ASSERT_TRUE(jobs_done());
  ASSERT_TRUE(testing::wait_until([&] { return has_report(); }));
  clear_console();
  window->actionSave_Session->trigger();
  ASSERT_EQ(saved_reports().size(), 1);
  EXPECT_EQ(console_lines().back(), "Model report saved");

  for (const QString& name : QDir().entryList(QDir::Files)) QFile::remove(name);
  window->pushButtonResetData->click();
  window->actionSave_Session->trigger();
  EXPECT_TRUE(saved_reports().isEmpty());
  EXPECT_TRUE(QDir().entryList({"trained_svm_model_*"}, QDir::Files).isEmpty())
      << "Reset data ends the session: its model is not saved again";
}

// A model loaded from a file replaces the one the report judged: the report goes with it,
// so neither the dialog nor a later save shows it for the loaded model.
TEST_F(ModelReportWindowTest, LoadingAModelClearsTheReport) {
  recorded_two();
  press_train_model();
  ASSERT_TRUE(jobs_done());
  ASSERT_TRUE(testing::wait_until([&] { return has_report(); }));
  window->actionSave_Session->trigger();
  const QStringList models = QDir().entryList({"trained_svm_model_*"}, QDir::Files);
  ASSERT_EQ(models.size(), 1);
  for (const QString& name : saved_reports()) QFile::remove(name);

  window->load_model(std::filesystem::absolute(models.front().toStdString()));
  ASSERT_TRUE(jobs_done());
  // The loaded model is put in place on the GUI thread, after the job: wait for it.
  ASSERT_TRUE(testing::wait_until(
      [&] { return window->report_dialog->summary().contains("loaded from a file"); }));
  EXPECT_FALSE(has_report());
  EXPECT_FALSE(window->report_dialog->has_report());
  window->actionSave_Session->trigger();
  EXPECT_TRUE(saved_reports().isEmpty());
}

}  // namespace
}  // namespace vemora
