// The model report file: its form, and Save Session writing it only beside the model it
// judges.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/console.h"
#include "core/session/model_report_csv.h"
#include "core/session/save_session.h"
#include "session_test_files.h"

namespace vemora {
namespace {

using testing::read_file;
using testing::TemporaryDirectory;
using testing::text_model;

ModelReport small_report() {
  ModelReport report;
  report.classes = {1, 2, 3};
  report.gestures = {"fist", "open hand", "pinch"};
  report.folds = 4;
  report.confusion = {8, 2, 0,  //
                      1, 9, 0,  //
                      3, 1, 0};
  report.fold_accuracy = {0.75, 0.5, 1.0, 0.5};
  report.threshold_curve = {{-1.0, 0.0, 0.25}, {0.5, 0.375, 0.2}, {2.0, 1.0, std::nullopt}};
  report.votes = {{1, 0.5, 0.75}, {3, 0.0, 1.0}};
  report.lda_fold_accuracy = {0.5, 0.5, 0.75, 0.25};
  report.lda_accuracy = 0.5;
  return report;
}

// What follows the confusion matrix: the rejection curve (no error rate where everything
// was rejected), the vote figures, and the folds with the baseline, the last row over all
// windows (the confusion matrix's 17 of 24).
constexpr const char* small_report_control_and_baseline =
    "threshold,rejection_rate,error_rate\n"
    "-1.0,0.0,0.25\n"
    "0.5,0.375,0.2\n"
    "2.0,1.0,nan\n"
    "vote,instability,accuracy\n"
    "1,0.5,0.75\n"
    "3,0.0,1.0\n"
    "fold,svm_accuracy,lda_accuracy\n"
    "1,0.75,0.5\n"
    "2,0.5,0.5\n"
    "3,1.0,0.75\n"
    "4,0.5,0.25\n"
    "all,0.7083333333333334,0.5\n";

TEST(ModelReportFile, GestureRowsThenTheConfusionMatrixThenControlAndBaseline) {
  std::string text;
  CsvWriter csv([&](std::string_view chunk) { text.append(chunk); });
  write_model_report(csv, small_report());
  csv.flush();
  EXPECT_EQ(text,
            "gesture,class,windows,recall,precision\n"
            "fist,1,10,0.8,0.6666666666666666\n"
            "open hand,2,10,0.9,0.75\n"
            "pinch,3,4,0.0,nan\n"
            "true/predicted,fist,open hand,pinch\n"
            "fist,8,2,0\n"
            "open hand,1,9,0\n"
            "pinch,3,1,0\n" +
                std::string(small_report_control_and_baseline));
}

// A gesture name comes from a picture's file name and may hold anything a file name can:
// a comma, a quote or a line break is quoted as CSV does, so every row keeps its columns.
TEST(ModelReportFile, GestureNamesAreQuotedWhereTheyMustBe) {
  ModelReport report = small_report();
  report.gestures = {"open, wide", "say \"hi\"", "two\nlines"};
  std::string text;
  CsvWriter csv([&](std::string_view chunk) { text.append(chunk); });
  write_model_report(csv, report);
  csv.flush();
  EXPECT_EQ(text,
            "gesture,class,windows,recall,precision\n"
            "\"open, wide\",1,10,0.8,0.6666666666666666\n"
            "\"say \"\"hi\"\"\",2,10,0.9,0.75\n"
            "\"two\nlines\",3,4,0.0,nan\n"
            "true/predicted,\"open, wide\",\"say \"\"hi\"\"\",\"two\nlines\"\n"
            "\"open, wide\",8,2,0\n"
            "\"say \"\"hi\"\"\",1,9,0\n"
            "\"two\nlines\",3,1,0\n" +
                std::string(small_report_control_and_baseline));
}

// Written after the model file, with its own line, only when the snapshot holds the
// report of the model being saved.
TEST(ModelReportFile, SavedBesideTheModelOnlyWhenThereIsOne) {
  constexpr const char* stamp = "2024_03_05_0907_";
  const auto now = testing::local_time(2024, 3, 5, 9, 7, 30);
  const SessionClock clock = [now] { return now; };
  for (const bool with_report : {true, false}) {
    SCOPED_TRACE(with_report);
    TemporaryDirectory dir;
    console::Capture console;
    SessionSnapshot session;
    session.model_trained = true;
    session.model_text = text_model;
    if (with_report) session.model_report = small_report();
    const SaveOutcome outcome = save_session(session, dir.path(), clock);

    const std::string report_name = stamp + std::string("model_report.csv");
    EXPECT_EQ(dir.names().count(report_name), with_report ? 1u : 0u);
    ASSERT_FALSE(outcome.written.empty());
    const std::vector<std::string> lines = console.lines();
    ASSERT_FALSE(lines.empty());
    if (with_report) {
      EXPECT_EQ(outcome.written.back(), (dir.path() / report_name).string());
      EXPECT_EQ(lines.back(), "Model report saved");
      EXPECT_TRUE(read_file(dir.path() / report_name).starts_with("gesture,class,windows"));
    } else {
      EXPECT_TRUE(lines.back().starts_with("Model dumped to ")) << lines.back();
    }
  }
}

}  // namespace
}  // namespace vemora
