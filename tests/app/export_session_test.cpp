// File, Save Session on the real window: which files each flag brings, their names and
// order, that they hold exactly what the window holds, that the model file predicts
// like the window's classifier, and a save that cannot write.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/gesture_pipeline.h"
#include "core/session/save_session.h"
#include "core/session/saved_session.h"
#include "core/session/session_file_names.h"
#include "saved_csv.h"
#include "session/session_test_files.h"
#include "session_snapshot.h"
#include "training_fixture.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using testing::pattern_rows;
using testing::read_file;
using testing::read_saved_csv;
using testing::SavedCsv;

std::vector<double> as_doubles(const SampleRow& row) { return {row.begin(), row.end()}; }

// The captures of `pattern` matched against the whole of `text`, or nothing. (Qt's
// regular expressions: GCC 12's <regex> does not build warning-free under the sanitizers.)
std::optional<QStringList> full_match(const std::string& pattern, const std::string& text) {
  const QRegularExpression expression(
      QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
  const QRegularExpressionMatch match = expression.match(QString::fromStdString(text));
  if (!match.hasMatch()) return std::nullopt;
  return match.capturedTexts();
}

bool matches(const std::string& pattern, const std::string& text) {
  return full_match(pattern, text).has_value();
}

// Each test trains on two gestures and, where it says so, has a testing log: the state
// of a session that has been recorded, trained and tested.
class SaveSessionTest : public testing::TrainingWindowTest {
 protected:
  // The files in the working directory other than the resource folders.
  std::set<std::string> session_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
      const std::string name = entry.path().filename().string();
      if (name != "icons" && name != "hand_pic") names.insert(name);
    }
    return names;
  }

  // The one session file whose name matches `pattern` (a stamp stands for \d...).
  fs::path only_file(const std::string& pattern) const {
    std::vector<std::string> found;
    for (const std::string& name : session_files()) {
      if (matches(pattern, name)) found.push_back(name);
    }
    EXPECT_EQ(found.size(), 1u) << "files like " << pattern;
    return found.empty() ? fs::path() : fs::current_path() / found.front();
  }

  // Two gestures recorded and trained, the model's report made.
  void recorded_and_trained() {
    recorded_two("closed", "flexion");
    press_train_model();
    ASSERT_TRUE(model_trained());
    // The model's report is made by a job after the training: it is saved with the model.
    // Its job puts the report in place before it prints the report's lines: the job's end
    // is waited for, so that no line of it comes after a test clears the console.
    ASSERT_TRUE(testing::wait_until([&] {
      std::lock_guard lock(window->session_mutex_);
      return window->model_report.has_value();
    }));
    ASSERT_TRUE(testing::wait_until([&] { return window->threadpool.activeThreadCount() == 0; }));
  }

  void recorded_trained_and_tested() {
    recorded_and_trained();
    if (HasFatalFailure()) return;
    const FeatureTable features = svm_data();
    std::lock_guard lock(window->session_mutex_);
    window->TESTED = true;
    // Three log rows as the test loop writes them: 8 RMS values, the class, the time.
    for (std::size_t i = 0; i < 3; ++i) {
      TestingRow row(features.row(i * 10).begin(), features.row(i * 10).end());
      row.push_back(i == 2 ? 2.0 : 1.0);
      row.push_back(1.7e9 + 0.25 + static_cast<double>(i));
      window->data_struct.testing_data.push_back(row);
    }
    testing_log = window->data_struct.testing_data;
  }

  void press_save_session() { window->actionSave_Session->trigger(); }

  std::vector<TestingRow> testing_log;
};

const std::string stamp = R"(\d{4}_\d{2}_\d{2}_\d{4}_)";

TEST_F(SaveSessionTest, WithNothingToSaveOneLineSaysSo) {
  press_save_session();
  EXPECT_TRUE(session_files().empty());
  EXPECT_EQ(console_lines(), std::vector<std::string>{nothing_to_save_line});
}

// A first recording cut short leaves rows in the store without RECORDING_FIRST: they
// are written (the gestures that have rows), and the flags stay as they were.
TEST_F(SaveSessionTest, RowsKeptFromAFirstRecordingCutShortAreWritten) {
  {
    std::lock_guard lock(window->session_mutex_);
    window->data_struct.raw["closed"] = pattern_rows(0, 300);
    window->data_struct.raw["flexion"] = {};
  }
  press_save_session();

  EXPECT_EQ(console_lines(), std::vector<std::string>{"Raw data saved"});
  EXPECT_EQ(session_files().size(), 1u) << "a gesture without rows gets no file";
  const SavedCsv closed = read_saved_csv(only_file(stamp + "raw_closed\\.csv"));
  std::lock_guard lock(window->session_mutex_);
  const SampleRows& rows = window->data_struct.raw.at("closed");
  ASSERT_EQ(closed.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(closed.rows[i], as_doubles(rows[i])) << "row " << i << " reads back exactly";
  }
  EXPECT_FALSE(window->RECORDING_FIRST);
  EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());
}

TEST_F(SaveSessionTest, AfterARecordingOnlyTheRawFilesAreWritten) {
  recorded({{"closed", pattern_rows(0, 300)}, {"flexion", pattern_rows(1, 200)}});
  recorded({{"closed", pattern_rows(2, 100, 1.8e9)}});  // a second recording of closed
  press_save_session();

  EXPECT_EQ(console_lines(), std::vector<std::string>{"Raw data saved"});
  EXPECT_EQ(session_files().size(), 2u);
  const SavedCsv closed = read_saved_csv(only_file(stamp + "raw_closed\\.csv"));
  const SavedCsv flexion = read_saved_csv(only_file(stamp + "raw_flexion\\.csv"));
  EXPECT_EQ(closed.header, header);
  std::lock_guard lock(window->session_mutex_);
  const SampleRows& rows = window->data_struct.raw.at("closed");
  ASSERT_EQ(closed.rows.size(), 400u) << "both recordings, in recording order";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(closed.rows[i], as_doubles(rows[i])) << "row " << i << " reads back exactly";
  }
  EXPECT_EQ(flexion.rows.size(), 200u);
}

TEST_F(SaveSessionTest, AFullSaveWritesTheEightFilesInOrder) {
  recorded_trained_and_tested();
  clear_console();
  // A fixed time: every file carries the same stamp.
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 9;
  when.tm_min = 7;
  when.tm_isdst = -1;
  const auto fixed = std::chrono::system_clock::from_time_t(std::mktime(&when));
  const std::string s = session_stamp(fixed);
  ASSERT_EQ(s, "2024_03_05_0907_");

  const SaveOutcome outcome =
      save_session(snapshot_session(*window), {}, [fixed] { return fixed; });

  EXPECT_EQ(outcome.written,
            (std::vector<std::string>{s + "raw_closed.csv", s + "raw_flexion.csv",
                                      s + "rms_closed.csv", s + "rms_flexion.csv",
                                      s + "svm_input.csv", "trained_svm_model_" + s + ".sav",
                                      s + "model_report.csv", s + "testing.csv"}));
  EXPECT_TRUE(outcome.failed.empty());
  EXPECT_EQ(console_lines(),
            (std::vector<std::string>{"Raw data saved", "RMS data saved", "Svm_data saved",
                                      "Model dumped to trained_svm_model_" + s + ".sav",
                                      "Model report saved", "Testing Data saved"}));
}

TEST_F(SaveSessionTest, SaveSessionWritesWhatTheWindowHolds) {
  recorded_trained_and_tested();
  clear_console();
  press_save_session();

  const std::vector<std::string> lines = console_lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Raw data saved");
  EXPECT_EQ(lines[1], "RMS data saved");
  EXPECT_EQ(lines[2], "Svm_data saved");
  EXPECT_TRUE(matches("Model dumped to trained_svm_model_" + stamp + "\\.sav", lines[3]))
      << lines[3];
  EXPECT_EQ(lines[4], "Model report saved");
  EXPECT_EQ(lines[5], "Testing Data saved");
  EXPECT_EQ(session_files().size(), 8u);

  std::lock_guard lock(window->session_mutex_);
  EXPECT_EQ(read_saved_csv(only_file(stamp + "raw_flexion\\.csv")).rows.size(), 1000u);

  const RmsTable& closed_windows = window->data_struct.cut_rms.at("closed");
  const SavedCsv rms = read_saved_csv(only_file(stamp + "rms_closed\\.csv"));
  ColumnList rms_names = header;
  rms_names.push_back("class");
  EXPECT_EQ(rms.header, rms_names);
  ASSERT_EQ(rms.rows.size(), closed_windows.size());
  for (std::size_t w = 0; w < rms.rows.size(); ++w) {
    std::vector<double> expected = as_doubles(closed_windows.values[w]);
    expected.push_back(1.0);
    EXPECT_EQ(rms.rows[w], expected) << "window " << w;
  }

  const FeatureTable& features = window->data_struct.svm_data;
  const SavedCsv svm_input = read_saved_csv(only_file(stamp + "svm_input\\.csv"));
  EXPECT_EQ(svm_input.header, header_fsr);
  ASSERT_EQ(svm_input.rows.size(), features.rows());
  for (std::size_t i = 0; i < features.rows(); ++i) {
    EXPECT_EQ(svm_input.rows[i],
              std::vector<double>(features.row(i).begin(), features.row(i).end()));
  }

  const fs::path testing_path = only_file(stamp + "testing\\.csv");
  const SavedCsv testing = read_saved_csv(testing_path);
  EXPECT_EQ(testing.header,
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(testing.rows, testing_log);
  EXPECT_NE(read_file(testing_path).find(",2,"), std::string::npos) << "classes as 2, not 2.0";

  // The model file read back is the window's classifier: same columns, same answers, on
  // the training windows and on values between and beyond them.
  const GesturePipeline loaded =
      GesturePipeline::load(only_file("trained_svm_model_" + stamp + "\\.sav"));
  EXPECT_EQ(loaded.feature_names(), window->rbf_kernel_svm_clf.feature_names());
  EXPECT_EQ(loaded.gamma(), window->rbf_kernel_svm_clf.gamma());
  for (std::size_t i = 0; i < features.rows(); ++i) {
    EXPECT_EQ(loaded.predict(features.row(i)), window->rbf_kernel_svm_clf.predict(features.row(i)));
  }
  for (double level = 0.0; level < 4.0; level += 0.25) {
    const std::vector<double> probe{level, 1.0, level, 2.0, 1.5, level, 0.5, level};
    EXPECT_EQ(loaded.predict(probe), window->rbf_kernel_svm_clf.predict(probe)) << level;
  }
}

// The link figures of the streams that ran are saved with the session; Reset data ends
// the session, and a save after it writes nothing of what came before.
TEST_F(SaveSessionTest, ResetDataLeavesNothingOfTheEarlierSessionToSave) {
  recorded_trained_and_tested();
  {
    std::lock_guard lock(window->session_mutex_);
    LinkFigures figures;
    figures.frames = 1000;
    window->data_struct.link_reports = {{StreamLink::Kind::recording, "closed", figures},
                                        {StreamLink::Kind::recording, "flexion", figures},
                                        {StreamLink::Kind::testing, "", figures}};
  }
  clear_console();
  press_save_session();
  EXPECT_EQ(console_lines().back(), "Link report saved");
  const std::vector<std::string> links =
      testing::lines_of(read_file(only_file(stamp + "link_report\\.csv")));
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[1], "recording,closed,1000,0,0,0.0,0,0.0");
  EXPECT_EQ(links[3], "testing,,1000,0,0,0.0,0,0.0");
  EXPECT_EQ(session_files().size(), 9u);

  window->pushButtonResetData->click();
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_TRUE(window->data_struct.link_reports.empty());
    EXPECT_FALSE(window->MODEL_TRAINED);
    EXPECT_FALSE(window->TESTED);
  }
  clear_console();
  press_save_session();
  EXPECT_EQ(console_lines(), std::vector<std::string>{nothing_to_save_line});
  EXPECT_EQ(session_files().size(), 9u);
}

// Save, Reset data, record again and save within the minute: the second save replaces
// nothing of the first, and each opens again whole, on its own.
TEST_F(SaveSessionTest, TwoSavesOfOneMinuteStayApartAndWhole) {
  recorded_and_trained();
  press_save_session();
  std::map<fs::path, std::string> first_save;
  for (const std::string& name : session_files()) {
    first_save[fs::current_path() / name] = read_file(fs::current_path() / name);
  }
  ASSERT_EQ(first_save.size(), 7u) << "raw and rms per gesture, svm_input, model, report";

  window->pushButtonResetData->click();
  recorded({{"closed", pattern_rows(2, 300)}});
  clear_console();
  press_save_session();

  // The minute may have ended between the two saves: then the second is beside the
  // first under its own stamp, else in a folder of its own.
  std::vector<fs::path> raw_files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::current_path())) {
    if (matches(stamp + "raw_.*\\.csv", entry.path().filename().string())) {
      raw_files.push_back(entry.path());
    }
  }
  ASSERT_EQ(raw_files.size(), 3u);
  for (const auto& [path, text] : first_save) {
    EXPECT_TRUE(read_file(path) == text) << path << " was replaced";
  }
  const fs::path second = *std::find_if(raw_files.begin(), raw_files.end(), [&](const auto& path) {
    return !first_save.contains(path);
  });
  const std::vector<std::string> lines = console_lines();
  if (second.parent_path() != fs::current_path()) {
    EXPECT_TRUE(matches("Files stamped " + stamp +
                            " are in the working directory already: this save goes into the "
                            "folder " +
                            stamp + "save_2",
                        lines.front()))
        << lines.front();
  }
  EXPECT_EQ(lines.back(), "Raw data saved");

  const SavedSession first_reopened = read_saved_session(only_file(stamp + "raw_flexion\\.csv"));
  EXPECT_EQ(first_reopened.raw.keys(), (std::vector<std::string>{"closed", "flexion"}));
  EXPECT_EQ(first_reopened.row_count, 2000u);
  const SavedSession second_reopened = read_saved_session(second);
  EXPECT_EQ(second_reopened.raw.keys(), std::vector<std::string>{"closed"});
  EXPECT_EQ(second_reopened.row_count, 300u);
}

TEST_F(SaveSessionTest, ADirectoryThatCannotBeWrittenGivesALinePerFile) {
  recorded_trained_and_tested();
  // The working directory goes away under the program: every file fails.
  const fs::path gone = fs::current_path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  clear_console();
  press_save_session();
  const std::vector<std::string> lines = console_lines();
  fs::current_path(gone.parent_path());

  ASSERT_EQ(lines.size(), 8u);
  const std::string failure = "Could not save (\\S+): .+";
  std::vector<std::string> named;
  for (const std::string& line : lines) {
    const std::optional<QStringList> match = full_match(failure, line);
    ASSERT_TRUE(match.has_value()) << line;
    named.push_back(match->at(1).toStdString());
  }
  EXPECT_TRUE(matches(stamp + "raw_closed\\.csv", named[0]));
  EXPECT_TRUE(matches("trained_svm_model_" + stamp + "\\.sav", named[5]));
  EXPECT_TRUE(matches(stamp + "model_report\\.csv", named[6]));
  EXPECT_TRUE(matches(stamp + "testing\\.csv", named[7]));
  EXPECT_TRUE(session_files().empty());

  // Nothing was lost: back in a directory that can be written, the same save succeeds.
  clear_console();
  press_save_session();
  EXPECT_EQ(console_lines().size(), 6u);
  EXPECT_EQ(session_files().size(), 8u);
}

}  // namespace
}  // namespace vemora
