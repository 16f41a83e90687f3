// A whole session on the real window, from the operator's clicks to the saved files:
// four gestures recorded from the simulator, Train Model on FMG, a live test of about 8 s
// against a simulator that cycles the four gestures every 2 s, Stop, Save Session. What
// the live test classified is checked against the simulator's own record of what it sent,
// and the saved files against the session they came from.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/armband/columns.h"
#include "core/armband/frame.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/training_set.h"
#include "saved_csv.h"
#include "session/session_test_files.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::read_saved_csv;
using testing::SavedCsv;
using testing::session_frames_per_second;
using testing::windows_in;

const std::vector<std::string> gestures{"closed", "extension", "flexion", "straight"};
constexpr std::size_t k = 8;  // FMG

// "%Y_%m_%d_%H%M_", e.g. 2024_03_05_0907_.
bool is_stamp(std::string_view text) {
  constexpr std::string_view form = "dddd_dd_dd_dddd_";
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (form[i] == 'd' ? !digit : text[i] != '_') return false;
  }
  return true;
}

std::vector<std::string> names(const ColumnList& columns, bool with_class = false) {
  std::vector<std::string> all(columns.begin(), columns.end());
  if (with_class) all.emplace_back("class");
  return all;
}

class EndToEndTest : public testing::LiveTest {
 protected:
  // The class number the window gave each gesture, by the simulator's pattern number:
  // the recording gave the i-th gesture it recorded (in list order) pattern i.
  std::map<int, int> class_of_pattern(const std::vector<std::string>& recording_order) const {
    std::lock_guard lock(window->session_mutex_);
    std::map<int, int> classes;
    for (const auto& [number, name] : window->classification_definition) {
      const auto at = std::find(recording_order.begin(), recording_order.end(), name);
      if (at != recording_order.end())
        classes[static_cast<int>(at - recording_order.begin())] = number;
    }
    return classes;
  }
};

TEST_F(EndToEndTest, RecordTrainTestAndSaveASession) {
  // --- record four gestures, 2 s each, the pattern advancing at each start -------------
  sim::SimulatorOptions recording;
  recording.frames_per_second = session_frames_per_second;
  recording.schedule = sim::GestureSchedule::advance_on_start;
  recording.gesture_count = 4;
  start_simulator(recording);
  open_window();
  connect_armband();
  calibrate();
  record(gestures, "2");
  // The gestures in the order they were recorded (the gesture list's order).
  std::vector<std::string> order;
  for (const auto& [name, count] : recorded()) order.push_back(name);
  ASSERT_EQ(order.size(), 4u);
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(window->tabTesting->isEnabled());
  const std::map<int, int> classes = class_of_pattern(order);
  ASSERT_EQ(classes.size(), 4u);

  // --- the wearer now changes gesture every 2 s: a simulator that cycles --------------
  // The window links to it as the operator would: Connect, Calibrate, Train Model again
  // (a reconnection closes the tabs).
  sim::SimulatorOptions cycling;
  cycling.frames_per_second = session_frames_per_second;
  cycling.schedule = sim::GestureSchedule::cycle_while_streaming;
  cycling.cycle_period = 2s;
  cycling.gesture_count = 4;
  start_simulator(cycling);
  connect_armband();
  calibrate();
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(window->tabTesting->isEnabled());
  ASSERT_EQ(class_of_pattern(order), classes) << "the same recordings give the same classes";
  window->live_test_probe = &probe;

  clear_console();
  press_start();
  // Enough classified windows, however far the window lags behind the simulator.
  ASSERT_TRUE(wait_for_log(150, 60s));
  press_stop();
  expect_stopped();
  const std::vector<TestingRow> rows = log();

  // --- when windows were classified -------------------------------------------------
  const std::vector<std::string> lines = console_lines();
  std::vector<std::size_t> frames_at_window;
  std::size_t frames = 0;
  for (const std::string& line : lines) {
    if (line == "Data length: 208") ++frames;
    const auto values = testing::parse_number_list(line);
    if (values && values->size() == k) frames_at_window.push_back(frames);
  }
  ASSERT_GE(frames_at_window.size(), 150u);
  // A frame goes out once the frame behind it is read: window n needs one read more than
  // the frames it holds.
  for (std::size_t n = 0; n < frames_at_window.size(); ++n) {
    ASSERT_EQ(frames_at_window[n], (75 + 50 * n + 19) / 20 + 1) << "window " << n;
  }
  ASSERT_EQ(rows.size(), frames_at_window.size());
  for (const TestingRow& row : rows) ASSERT_EQ(row.size(), k + 2);

  // --- what was classified, against what the simulator sent ---------------------------
  // Every frame came whole, so the n-th window holds rows 50n..50n+74 of the stream, and
  // the simulator's frame log says which gesture each frame carried.
  // The first read's frame waits for the frame behind it; every later read gives one.
  const auto reads = probe.frames();
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.front().rows, 0u);
  for (std::size_t r = 1; r < reads.size(); ++r) ASSERT_EQ(reads[r].rows, samples_per_frame);
  // The simulator logs a frame just after writing it: the window may have read it first.
  ASSERT_TRUE(wait_for([&] { return simulator->frame_log().size() >= probe.frames().size(); }));
  const std::vector<sim::FrameLogEntry> sent = simulator->frame_log();
  ASSERT_GE(sent.size(), probe.frames().size());
  std::size_t clean = 0;
  std::size_t agreed = 0;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::size_t first = 50 * n / samples_per_frame;
    const std::size_t last = (50 * n + 74) / samples_per_frame;
    const int pattern = sent[first].gesture;
    bool straddles = false;
    for (std::size_t f = first; f <= last; ++f) straddles |= sent[f].gesture != pattern;
    if (straddles) continue;
    ++clean;
    agreed += static_cast<int>(rows[n][k]) == classes.at(pattern) ? 1 : 0;
  }
  ASSERT_GE(clean, 120u);
  EXPECT_GE(static_cast<double>(agreed), 0.9 * static_cast<double>(clean))
      << agreed << " of " << clean << " windows";

  // --- Save Session ----------------------------------------------------------------------
  // The model's report, made by a job after the training, is saved with the model.
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(window->session_mutex_);
    return window->model_report.has_value();
  }));
  clear_console();
  window->actionSave_Session->trigger();
  const std::vector<std::string> saved_lines = console_lines();
  ASSERT_EQ(saved_lines.size(), 7u);
  EXPECT_EQ(saved_lines[0], "Raw data saved");
  EXPECT_EQ(saved_lines[1], "RMS data saved");
  EXPECT_EQ(saved_lines[2], "Svm_data saved");
  EXPECT_TRUE(saved_lines[3].starts_with("Model dumped to trained_svm_model_")) << saved_lines[3];
  EXPECT_EQ(saved_lines[4], "Model report saved");
  EXPECT_EQ(saved_lines[5], "Testing Data saved");
  EXPECT_EQ(saved_lines[6], "Link report saved");

  // Exactly the files of the save, each name with its stamp, written in the save's order.
  std::vector<std::string> saved;
  for (const QString& name : QDir::current().entryList(QDir::Files))
    saved.push_back(name.toStdString());
  // {before, after}: a name is before + a stamp + after.
  std::vector<std::pair<std::string, std::string>> expected_names;
  for (const std::string& g : order) expected_names.emplace_back("", "raw_" + g + ".csv");
  for (const std::string& g : order) expected_names.emplace_back("", "rms_" + g + ".csv");
  expected_names.emplace_back("", "svm_input.csv");
  expected_names.emplace_back("trained_svm_model_", ".sav");
  expected_names.emplace_back("", "model_report.csv");
  expected_names.emplace_back("", "testing.csv");
  expected_names.emplace_back("", "link_report.csv");
  ASSERT_EQ(saved.size(), expected_names.size());
  std::vector<std::string> in_order;
  for (const auto& [before, after] : expected_names) {
    // Init-captures: clang before 16 cannot capture a structured binding itself.
    const auto match = std::find_if(
        saved.begin(), saved.end(), [&before = before, &after = after](const std::string& name) {
          return name.size() == before.size() + 16 + after.size() && name.starts_with(before) &&
                 name.ends_with(after) &&
                 is_stamp(std::string_view(name).substr(before.size(), 16));
        });
    ASSERT_NE(match, saved.end()) << "no file like " << before << "<stamp>" << after;
    in_order.push_back(*match);
  }
  for (std::size_t i = 1; i < in_order.size(); ++i) {
    EXPECT_LE(std::filesystem::last_write_time(in_order[i - 1]),
              std::filesystem::last_write_time(in_order[i]))
        << in_order[i - 1] << " was written after " << in_order[i];
  }
  EXPECT_EQ(saved_lines[3], "Model dumped to " + in_order[9]);
  const auto file_named = [&](std::size_t position) { return in_order[position]; };

  // Raw files: every recorded row, exactly.
  OrderedMap<SampleRows> raw_from_files;
  for (std::size_t position = 0; position < order.size(); ++position) {
    const std::string& g = order[position];
    const SavedCsv csv = read_saved_csv(file_named(position));
    EXPECT_EQ(csv.header, names(header));
    const SampleRows recorded_rows = rows_of(g);
    ASSERT_EQ(csv.rows.size(), recorded_rows.size()) << g;
    SampleRows& rebuilt = raw_from_files[g];
    for (std::size_t i = 0; i < csv.rows.size(); ++i) {
      ASSERT_EQ(csv.rows[i].size(), column_count);
      SampleRow row{};
      std::copy(csv.rows[i].begin(), csv.rows[i].end(), row.begin());
      ASSERT_EQ(row, recorded_rows[i]) << g << " row " << i;
      rebuilt.push_back(row);
    }
  }

  // RMS files: a recomputation from the raw files gives the same windows and classes.
  const TrainingSet recomputed = prepare_training_set(raw_from_files);
  for (std::size_t position = 0; position < order.size(); ++position) {
    const std::string& g = order[position];
    const SavedCsv csv = read_saved_csv(file_named(order.size() + position));
    EXPECT_EQ(csv.header, names(header, true));
    const RmsTable& table = *recomputed.cut_rms.find(g);
    ASSERT_EQ(csv.rows.size(), table.size()) << g;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::vector<double> expected(table.values[i].begin(), table.values[i].end());
      EXPECT_EQ(std::vector<double>(csv.rows[i].begin(), csv.rows[i].end() - 1), expected);
      EXPECT_EQ(csv.rows[i].back(), table.classes[i]);
    }
  }

  // The report: a row per gesture, then the confusion matrix.
  QFile report(QString::fromStdString(file_named(10)));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_EQ(report.readLine().toStdString(), "gesture,class,windows,recall,precision\n");

  // The testing file is the log; the model file, loaded back, gives its classes.
  const SavedCsv testing = read_saved_csv(file_named(11));
  EXPECT_EQ(testing.header,
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(testing.rows, rows);
  const GesturePipeline model = GesturePipeline::load(in_order[9]);
  for (const std::vector<double>& row : testing.rows) {
    const std::optional<int> predicted = model.predict(std::span(row.data(), k));
    ASSERT_TRUE(predicted);
    EXPECT_EQ(*predicted, static_cast<int>(row[k]));
  }

  // The link report: a row per gesture's recording, then the test's, each with the
  // frames its rows came from and nothing dropped.
  const std::vector<std::string> link_lines = testing::lines_of(testing::read_file(in_order[12]));
  ASSERT_EQ(link_lines.size(), order.size() + 2);
  EXPECT_EQ(link_lines[0],
            "stream,gesture,frames,bytes_dropped,stalls,longest_stall_s,outages,longest_outage_s");
  for (std::size_t position = 0; position <= order.size(); ++position) {
    const std::vector<std::string> fields = testing::fields_of(link_lines[position + 1]);
    ASSERT_EQ(fields.size(), 8u);
    const bool recording = position < order.size();
    EXPECT_EQ(fields[0], recording ? "recording" : "testing");
    EXPECT_EQ(fields[1], recording ? order[position] : "");
    if (recording) {
      EXPECT_EQ(fields[2], std::to_string(rows_of(order[position]).size() / samples_per_frame));
    }
    EXPECT_EQ(fields[3], "0");
  }
}

}  // namespace
}  // namespace vemora
