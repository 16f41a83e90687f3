// Sessions that outlive the window: a saved session opened again, a saved model loaded,
// and a recording replayed through the simulator, on the real window.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/model/model_file.h"
#include "core/session/save_session.h"
#include "indicator_style.h"
#include "session/session_test_files.h"
#include "session_fixture.h"
#include "sim/replay_recording.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;

// The files in `folder` by their name without the stamp (the model's "trained_svm_model_"
// and ".sav" kept, its stamp taken out), with their paths.
std::map<std::string, fs::path> saved_files(const fs::path& folder) {
  static const QRegularExpression stamp("\\d{4}_\\d{2}_\\d{2}_\\d{4}_");
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (!entry.is_regular_file() || !name.contains(stamp)) continue;
    files[QString(name).remove(stamp).toStdString()] = entry.path();
  }
  return files;
}

// The saves in the working directory, each by its folder and stamp: a save made in the
// same minute as an earlier one is in a folder of its own (<stamp>save_N).
using SaveKey = std::pair<fs::path, std::string>;
std::map<SaveKey, std::map<std::string, fs::path>> saves_here() {
  static const QRegularExpression stamp("\\d{4}_\\d{2}_\\d{2}_\\d{4}_");
  static const QRegularExpression save_folder(
      QRegularExpression::anchoredPattern("\\d{4}_\\d{2}_\\d{2}_\\d{4}_save_\\d+"));
  std::vector<fs::path> folders{fs::current_path()};
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (entry.is_directory() && save_folder.match(name).hasMatch()) folders.push_back(entry.path());
  }
  std::map<SaveKey, std::map<std::string, fs::path>> saves;
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const QString name = QString::fromStdString(entry.path().filename().string());
      const QRegularExpressionMatch match = stamp.match(name);
      if (!entry.is_regular_file() || !match.hasMatch()) continue;
      saves[{folder, match.captured().toStdString()}][QString(name).remove(stamp).toStdString()] =
          entry.path();
    }
  }
  return saves;
}

// The files of the one save made since `before` was taken.
std::map<std::string, fs::path> new_save(
    const std::map<SaveKey, std::map<std::string, fs::path>>& before) {
  std::map<std::string, fs::path> found;
  int count = 0;
  for (const auto& [key, files] : saves_here()) {
    if (before.contains(key)) continue;
    found = files;
    ++count;
  }
  EXPECT_EQ(count, 1) << "new saves";
  return found;
}

class ReopenSessionTest : public testing::SessionTest {
 protected:
  void open(const fs::path& picked) {
    window->open_session(picked);
    ASSERT_TRUE(wait_for_jobs(60s));
  }
  void load(const fs::path& model) {
    window->load_model(model);
    ASSERT_TRUE(wait_for_jobs(60s));
  }
  void save() { window->actionSave_Session->trigger(); }
  // What Open Session and Load Model may change, to see that a refusal changed none of it.
  struct State {
    std::vector<std::pair<std::string, std::size_t>> recorded;
    std::vector<std::string> selected;
    std::map<int, std::string> classes;
    ColumnList chosen;
    bool recording_first;
    bool model_trained;
    bool tested;
    std::string model_text;
    bool train_enabled;
    bool testing_enabled;
    std::string indicator;
    bool operator==(const State&) const = default;
  };
  State state() {
    State s;
    s.recorded = recorded();
    std::lock_guard lock(window->session_mutex_);
    s.selected = window->selected_gestures;
    s.classes = window->classification_definition;
    s.chosen = window->chosen_data_header;
    s.recording_first = window->RECORDING_FIRST;
    s.model_trained = window->MODEL_TRAINED;
    s.tested = window->TESTED;
    s.model_text = window->rbf_kernel_svm_clf.fitted() ? window->rbf_kernel_svm_clf.to_text() : "";
    s.train_enabled = window->pushButtonTrainModel->isEnabled();
    s.testing_enabled = window->tabTesting->isEnabled();
    s.indicator = window->IndicatorModelTrained->styleSheet().toStdString();
    return s;
  }
};

// Record, save, close; open in a new window, train on the same channel groups, save:
// the tables and the model are the same bytes. Replay the saved raw files through the
// simulator and record them again: the same values (the host's times aside).
TEST_F(ReopenSessionTest, RecordSaveReopenTrainSaveAndReplayGiveTheSameData) {
  const std::vector<std::string> gestures{"closed", "extension", "flexion"};
  sim::SimulatorOptions recording;
  recording.gesture_count = 3;
  start_simulator(recording);
  open_window();
  connect_armband();
  calibrate();
  record(gestures, "1");
  std::vector<std::string> order;
  for (const auto& [name, rows] : recorded()) order.push_back(name);
  ASSERT_EQ(order.size(), 3u);
  click(window->checkBoxPipeEulerAngles);
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(window->tabTesting->isEnabled());
  // The model's report comes from a job of its own: the save holds it once that has ended.
  ASSERT_TRUE(wait_for_jobs());
  save();
  std::map<std::string, SampleRows> first_rows;
  for (const std::string& name : order) first_rows[name] = rows_of(name);

  const std::map<std::string, fs::path> first_files = saved_files(fs::current_path());
  ASSERT_EQ(first_files.size(), 3u + 3u + 3u + 1u)
      << "raw and rms per gesture, svm_input, model, model report, link report";
  ASSERT_TRUE(first_files.contains("link_report.csv"));
  std::map<std::string, std::string> first_texts;
  for (const auto& [name, path] : first_files) first_texts[name] = read_file(path);
  const auto saves_before = saves_here();

  delete window.data();
  open_window();
  clear_console();
  open(first_files.at("raw_flexion.csv"));
  std::size_t row_total = 0;
  for (const auto& [name, rows] : first_rows) row_total += rows.size();
  const std::string saved_stamp =
      first_files.at("raw_flexion.csv").filename().string().substr(0, 16);
  // Thousands grouped: a few seconds of recording are thousands of rows, not millions.
  ASSERT_TRUE(row_total >= 1000 && row_total < 1000000) << row_total;
  EXPECT_EQ(console_lines().back(), fmt::format("Opened session {}: 3 gestures, {},{:03} rows",
                                                saved_stamp, row_total / 1000, row_total % 1000));
  std::vector<std::string> reopened_order;
  for (const auto& [name, rows] : recorded()) reopened_order.push_back(name);
  EXPECT_EQ(reopened_order, order) << "classes are numbered as at the recording";
  EXPECT_TRUE(window->tabRecord->isEnabled());
  EXPECT_TRUE(window->pushButtonTrainModel->isEnabled());
  EXPECT_TRUE(window->checkBoxPipeEulerAngles->isEnabled());
  EXPECT_FALSE(window->tabTesting->isEnabled());
  EXPECT_EQ(window->IndicatorModelTrained->styleSheet(), indicator::red);

  click(window->checkBoxPipeEulerAngles);
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(window->tabTesting->isEnabled());
  ASSERT_TRUE(wait_for_jobs());
  save();
  // Most likely in the same minute as the first: then in a folder of its own. Either way
  // the first save's files are as they were, and the second's hold the same bytes.
  // The reopened session ran no stream, so its save has no link report.
  const std::map<std::string, fs::path> second_files = new_save(saves_before);
  ASSERT_EQ(second_files.size(), first_files.size() - 1);
  EXPECT_FALSE(second_files.contains("link_report.csv"));
  for (const auto& [name, path] : first_files) {
    EXPECT_TRUE(read_file(path) == first_texts.at(name)) << name << " was replaced";
    if (name == "link_report.csv") continue;
    ASSERT_TRUE(second_files.contains(name)) << name;
    EXPECT_TRUE(read_file(path) == read_file(second_files.at(name))) << name << " differs";
  }
  clear_console();
  open(second_files.at("raw_closed.csv"));
  EXPECT_TRUE(console_line_starting(
      "Opened session " + second_files.at("raw_closed.csv").filename().string().substr(0, 16) +
      ": 3 gestures"))
      << "the second save opens whole";

  // --- the saved raw files replayed, in recording order, and recorded again ------------
  std::vector<std::string> replayed;
  for (const std::string& name : order)
    replayed.push_back(first_files.at("raw_" + name + ".csv").string());
  const sim::ReplayRecording replay = sim::load_replay(replayed);
  sim::SimulatorOptions replaying;
  replaying.replay = &replay;
  start_simulator(replaying);
  connect_armband();
  calibrate();
  click(window->pushButtonResetData);
  // Longer than the files last: each ends, then nothing more comes.
  record(gestures, "2");
  for (const std::string& name : order) {
    const SampleRows again = rows_of(name);
    const SampleRows& before = first_rows.at(name);
    ASSERT_EQ(again.size(), before.size()) << name;
    for (std::size_t r = 0; r < before.size(); ++r) {
      for (std::size_t c = 0; c < t_column; ++c) {
        ASSERT_TRUE(std::isnan(before[r][c]) ? std::isnan(again[r][c])
                                             : again[r][c] == before[r][c])
            << name << " row " << r << " column " << header[c];
      }
    }
  }
}

// A file that does not read leaves the session exactly as it was, with one line naming
// the file, the line and the fault; so does a model whose columns are no channel groups.
TEST_F(ReopenSessionTest, AFileThatDoesNotReadChangesNothing) {
  open_window();
  const std::string stamp = "2026_12_16_1030_";
  std::ofstream(stamp + "raw_closed.csv") << "FSR_1\n";
  std::ofstream(stamp + "raw_open.csv") << "";
  std::ofstream("2026_12_16_1031_raw_other.csv") << "";
  std::ofstream("trained_svm_model_x_.sav") << "vemora-gesture-model 2\npipeline scaler svm_clf\n";
  const State before = state();
  const struct {
    const char* name;
    std::function<void()> act;
    std::string line;
  } cases[] = {
      {"bad header", [&] { open(fs::current_path() / (stamp + "raw_open.csv")); },
       "line 1: the header"},
      {"missing file", [&] { open(fs::current_path() / (stamp + "raw_gone.csv")); },
       "the file is missing"},
      {"not a raw file", [&] { open(fs::current_path() / "trained_svm_model_x_.sav"); },
       "not a raw recording"},
      {"bad model", [&] { load(fs::current_path() / "trained_svm_model_x_.sav"); },
       "model file line 3"},
  };
  for (const auto& c : cases) {
    clear_console();
    c.act();
    const std::vector<std::string> lines = console_lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_NE(lines[0].find("nothing was changed"), std::string::npos) << lines[0];
    EXPECT_TRUE(state() == before) << c.name;
  }
}

// A loaded model becomes the classifier with its columns and class names, and the window
// opens testing as after a training; a first-version file names its classes by number.
TEST_F(ReopenSessionTest, ALoadedModelOpensTestingWithItsColumnsAndNames) {
  open_window();
  // A model of FMG and Euler angles, trained by the window itself on two gestures.
  {
    const std::vector<std::string> gestures{"thumb up", "ñandú"};
    std::lock_guard lock(window->session_mutex_);
    for (int g = 0; g < 2; ++g) {
      SampleRows rows(400);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < column_count; ++c) {
          rows[r][c] = 1.0 + g + 0.01 * static_cast<double>((r * (c + 3)) % 17);
        }
      }
      window->data_struct.raw[gestures[static_cast<std::size_t>(g)]] = rows;
    }
  }
  window->checkBoxPipeEulerAngles->setChecked(true);
  window->train_model();
  ASSERT_TRUE(window->tabTesting->isEnabled());
  save();
  const fs::path model = saved_files(fs::current_path()).at("trained_svm_model_.sav");
  const std::string trained = state().model_text;
  std::ofstream("first_version.sav") << write_model_text(load_model_file(model).pipeline);

  delete window.data();
  open_window();
  clear_console();
  load(model);
  State loaded = state();
  EXPECT_EQ(loaded.model_text, trained);
  EXPECT_EQ(loaded.classes, (std::map<int, std::string>{{1, "thumb up"}, {2, "ñandú"}}));
  EXPECT_EQ(loaded.chosen.size(), 11u);
  EXPECT_TRUE(window->checkBoxPipeFMG->isChecked());
  EXPECT_TRUE(window->checkBoxPipeEulerAngles->isChecked());
  EXPECT_FALSE(window->checkBoxPipeGravity->isChecked());
  EXPECT_TRUE(loaded.testing_enabled);
  EXPECT_TRUE(loaded.model_trained);
  EXPECT_EQ(loaded.indicator, indicator::green);
  EXPECT_TRUE(console_has("{1: 'thumb up', 2: 'ñandú'}"));

  clear_console();
  load(fs::current_path() / "first_version.sav");
  EXPECT_EQ(state().classes, (std::map<int, std::string>{{1, "1"}, {2, "2"}}));
  EXPECT_TRUE(console_line_starting((fs::current_path() / "first_version.sav").string() +
                                    " is a version-1 model file"));
}

// Two gestures of rows put straight into the store, as a finished recording leaves them.
void put_recordings(MainWindow& window, double offset = 0.0) {
  std::lock_guard lock(window.session_mutex_);
  for (int g = 0; g < 2; ++g) {
    SampleRows rows(400);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < column_count; ++c) {
        rows[r][c] = offset + 1.0 + g + 0.01 * static_cast<double>((r * (c + 3)) % 17);
      }
    }
    window.data_struct.raw[g == 0 ? "closed" : "flexion"] = rows;
  }
  window.RECORDING_FIRST = true;
}

// An opened session is one that has recorded and neither trained nor tested: the test
// log, the training's tables and the link figures of the session before are gone, and so
// are its flags, so the next save writes the opened recordings alone. The classifier of
// before was trained on other rows: no testing with it until a training.
TEST_F(ReopenSessionTest, AnOpenedSessionHasRecordedAndNeitherTrainedNorTested) {
  open_window();
  put_recordings(*window);
  window->checkBoxPipeEulerAngles->setChecked(true);
  window->train_model();
  ASSERT_TRUE(window->tabTesting->isEnabled());
  {
    std::lock_guard lock(window->session_mutex_);
    window->TESTED = true;
    window->data_struct.testing_data = {TestingRow(13, 1.0)};
    window->data_struct.link_reports = {{StreamLink::Kind::testing, "", LinkFigures{}}};
  }
  ASSERT_TRUE(wait_for_jobs());
  save();
  const auto saves_before = saves_here();
  ASSERT_EQ(saves_before.size(), 1u);
  const std::map<std::string, fs::path> first = saves_before.begin()->second;

  clear_console();
  open(first.at("raw_closed.csv"));
  ASSERT_TRUE(console_line_starting("Opened session "));
  const State opened = state();
  EXPECT_TRUE(opened.recording_first);
  EXPECT_FALSE(opened.model_trained);
  EXPECT_FALSE(opened.tested);
  EXPECT_FALSE(opened.testing_enabled);
  EXPECT_TRUE(opened.train_enabled);
  EXPECT_EQ(opened.indicator, indicator::red);
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_TRUE(window->data_struct.testing_data.empty());
    EXPECT_TRUE(window->data_struct.link_reports.empty());
    EXPECT_TRUE(window->data_struct.cut_rms.empty());
    EXPECT_FALSE(window->model_report.has_value());
  }

  clear_console();
  save();
  const std::map<std::string, fs::path> again = new_save(saves_before);
  EXPECT_EQ(again.size(), 2u);
  EXPECT_TRUE(again.contains("raw_closed.csv") && again.contains("raw_flexion.csv"));
  EXPECT_EQ(console_lines().back(), "Raw data saved");
  EXPECT_EQ(console_count("RMS data saved") + console_count("Svm_data saved") +
                console_count("Testing Data saved") + console_count("Link report saved"),
            0u);
}

// A loaded model is saved alone (it has no training tables); after Reset data nothing of
// it is saved, nor the earlier test.
TEST_F(ReopenSessionTest, AfterLoadModelASaveWritesTheModelAloneAndAfterResetDataNothing) {
  open_window();
  put_recordings(*window);
  window->checkBoxPipeFMG->setChecked(true);
  window->train_model();
  ASSERT_TRUE(wait_for_jobs());
  save();
  const fs::path model = saved_files(fs::current_path()).at("trained_svm_model_.sav");
  const std::string model_text = read_file(model);

  delete window.data();
  open_window();
  load(model);
  {
    std::lock_guard lock(window->session_mutex_);
    window->TESTED = true;  // a test stopped before its first window
  }
  const auto saves_before = saves_here();
  clear_console();
  save();
  const std::map<std::string, fs::path> saved = new_save(saves_before);
  EXPECT_EQ(saved.size(), 2u);
  ASSERT_TRUE(saved.contains("trained_svm_model_.sav"));
  EXPECT_TRUE(read_file(saved.at("trained_svm_model_.sav")) == model_text);
  EXPECT_EQ(read_file(saved.at("testing.csv")), "0,1,2,3,4,5,6,7,8,9\n");
  EXPECT_EQ(console_count("RMS data saved") + console_count("Svm_data saved"), 0u);

  // Reset data as its button does (the Record tab opens only with an armband).
  window->reset_data();
  clear_console();
  save();
  EXPECT_EQ(console_lines(), std::vector<std::string>{nothing_to_save_line});
  EXPECT_EQ(saves_here().size(), saves_before.size() + 1);
}

// Rows that no save wrote are never replaced by an opened session: the opening is refused
// with a line that says how to go on, until a save or Reset data. An opened session's
// rows are in their files already; rows recorded after it are not.
TEST_F(ReopenSessionTest, UnsavedRecordingsAreNotReplacedByAnOpenedSession) {
  open_window();
  put_recordings(*window, 5.0);
  save();
  const fs::path picked = saved_files(fs::current_path()).at("raw_closed.csv");
  delete window.data();
  open_window();

  const std::string refusal =
      "Could not open a session: this session's recordings are not saved (save them with File, "
      "Save Session, or clear them with Reset data, first).";
  const auto expect_refused = [&](const char* when) {
    const State before = state();
    clear_console();
    open(picked);
    EXPECT_EQ(console_lines(), std::vector<std::string>{refusal}) << when;
    EXPECT_TRUE(state() == before) << when;
  };
  const auto expect_opened = [&](const char* when) {
    clear_console();
    open(picked);
    EXPECT_TRUE(console_line_starting("Opened session ")) << when;
  };

  put_recordings(*window);
  expect_refused("recorded");
  save();
  expect_opened("saved");
  expect_opened("opened");
  {
    std::lock_guard lock(window->session_mutex_);
    window->data_struct.raw["closed"].push_back(SampleRow{});  // a recording added a row
  }
  expect_refused("recorded after opening");
  window->reset_data();
  expect_opened("reset");
}

TEST_F(ReopenSessionTest, NoSessionIsOpenedWhileARecordingRuns) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();
  tick_only({"closed", "extension"});
  set_recording_time("2");
  std::ofstream("2026_12_16_1030_raw_a.csv") << "";
  click(window->pushButtonStartRecording);
  clear_console();
  window->open_session(fs::current_path() / "2026_12_16_1030_raw_a.csv");
  EXPECT_TRUE(console_has("Could not open a session: a recording is running."));
  ASSERT_TRUE(wait_for_jobs(60s));
}

}  // namespace
}  // namespace vemora
