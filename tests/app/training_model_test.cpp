// Train Model on the real window: what a training puts in place and shows, the rule that
// opens the EV3 choice, and that a failed training changes nothing at all.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "indicator_style.h"
#include "training_fixture.h"

namespace vemora {
namespace {

using testing::pattern_rows;
using testing::with_columns;

// Each test puts synthetic recordings into the window's session store, clicks Train Model and
// compares the widgets, console lines and session data with what the click should leave. Success
// is checked in three parts: the results of one training, the order of the chosen columns, and the
// numbering after a second training. Two parameterised suites follow, one for when the EV3
// controls open and one for trainings that fail. The failure suite copies the window's state
// before and after the click and compares the two copies. Session data is read under
// session_mutex_, and the fixture helpers that lock it themselves are called outside such blocks.
class TrainModelTest : public testing::TrainingWindowTest {};

// The first list is taken by value, so a shared header such as header_fsr is extended only as a
// copy. Order is kept and duplicates are not removed.
ColumnList joined(ColumnList first, const ColumnList& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST_F(TrainModelTest, ASuccessfulTrainingPutsItsResultsInPlaceAndOpensTesting) {
  recorded_two("closed", "flexion");
  window->pushButtonStopTesting->setEnabled(true);  // Start had been pressed before
  press_train_model();

  // These checks follow the click without waiting, so the training itself has to be finished when
  // click() returns. Only the report needs the wait further down.
  EXPECT_EQ(window->IndicatorModelTrained->styleSheet(), indicator::green);
  EXPECT_TRUE(window->tabTesting->isEnabled());
  EXPECT_FALSE(window->pushButtonStopTesting->isEnabled());
  EXPECT_TRUE(model_trained());
  // The model report follows from a job of its own, after the training's lines.
  ASSERT_TRUE(testing::wait_until([&] { return window->threadpool.activeThreadCount() == 0; }));
  const std::vector<std::string> training_lines = {
      "Data windows cut",
      "Data windows cut",
      "Window RMS calculated",
      "Window RMS calculated",
      "{1: 'closed', 2: 'flexion'}",
      "['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', 'FSR_7', 'FSR_8']",
      "Support Vector Machine is trained"};
  const std::vector<std::string> lines = console_lines();
  // A fatal check, because the next lines read begin() + 7 and lines[7]. With seven training lines
  // there must be at least eight in all.
  ASSERT_GT(lines.size(), training_lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), training_lines);
  EXPECT_TRUE(lines[7].starts_with("Cross-validated accuracy: ")) << lines[7];

  // Taken before the block below because svm_data() locks session_mutex_ itself. Calling it under
  // the guard would lock the mutex twice on one thread.
  const FeatureTable features = svm_data();
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_EQ(window->classification_definition,
              (std::map<int, std::string>{{1, "closed"}, {2, "flexion"}}));
    EXPECT_EQ(window->chosen_data_header, header_fsr);
    EXPECT_EQ(window->data_struct.raw_cut.keys(), (std::vector<std::string>{"closed", "flexion"}));
    // The cut table holds rows, not windows: 799 of the 1000 recorded rows remain here, and they
    // give the 14 RMS windows checked below.
    EXPECT_EQ(window->data_struct.raw_cut.at("flexion").size(), 799u);
    ASSERT_EQ(window->data_struct.cut_rms.keys(), (std::vector<std::string>{"closed", "flexion"}));
    EXPECT_EQ(window->data_struct.cut_rms.at("closed").classes, std::vector<int>(14, 1));
    EXPECT_EQ(window->data_struct.cut_rms.at("flexion").classes, std::vector<int>(14, 2));
    EXPECT_EQ(window->rbf_kernel_svm_clf.feature_names(), header_fsr);
    EXPECT_EQ(window->data_struct.raw.at("closed").size(), 1000u) << "the recordings stay";
  }
  EXPECT_EQ(features.columns, header_fsr);
  ASSERT_EQ(features.rows(), 28u);
  // Each gesture's own windows are told apart: rows 0-13 are class 1, rows 14-27 class 2.
  const std::vector<std::optional<int>> classes = predictions(features);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    // The prediction is an optional, and an empty one never equals an int, so a row the classifier
    // refuses fails here as well as a wrong class.
    EXPECT_EQ(classes[i], i < 14 ? 1 : 2) << "window " << i;
  }
}

TEST_F(TrainModelTest, ChosenColumnsFollowTheFixedGroupOrderNotTheTickingOrder) {
  recorded_two();
  // Euler angles are ticked first and FMG second, yet the expected header has the eight FSR
  // columns before the three Euler ones.
  tick_groups({window->checkBoxPipeEulerAngles, window->checkBoxPipeFMG});
  press_train_model();

  const ColumnList expected = joined(header_fsr, header_euler_angle);
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_EQ(window->chosen_data_header, expected);
    EXPECT_EQ(window->rbf_kernel_svm_clf.feature_names(), expected);
  }
  EXPECT_EQ(svm_data().columns, expected);
  EXPECT_EQ(console_lines().at(5),
            "['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', 'FSR_7', 'FSR_8', "
            "'EULER_ANGLE_X', 'EULER_ANGLE_Y', 'EULER_ANGLE_Z']");
}

TEST_F(TrainModelTest, ARetrainingStartsAfreshFromAllRecordingsAndRenumbers) {
  recorded_two("closed", "extension");
  press_train_model();
  // This replaces selected_gestures with flexion alone but leaves the other rows in raw. Three
  // classes afterwards show that training goes by the stored recordings, not by the latest
  // selection.
  recorded({{"flexion", pattern_rows(2, 1000)}});  // a later recording of one gesture
  press_train_model();

  std::lock_guard lock(window->session_mutex_);
  EXPECT_EQ(window->classification_definition,
            (std::map<int, std::string>{{1, "closed"}, {2, "extension"}, {3, "flexion"}}));
  // Three gestures of 14 windows make 42. Had the second training added to the first one's 28
  // rows, there would be 70.
  EXPECT_EQ(window->data_struct.svm_data.rows(), 42u);
}

// Each case is a sequence of recordings, each followed by a training; the EV3 controls
// are checked after the last training.
struct Ev3Case {
  // Also used as the suffix of the generated test name, so it must be unique and made of
  // characters that GoogleTest accepts.
  const char* name;
  // Each inner list is one recording, with its gestures in the order they are stored and numbered
  // by pattern.
  std::vector<std::vector<std::string>> recordings;
  bool enabled;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Ev3Case.
// Failures then show the case name instead of raw bytes.
void PrintTo(const Ev3Case& param, std::ostream* out) { *out << param.name; }

class Ev3EnablingTest : public testing::TrainingWindowTest,
                        public ::testing::WithParamInterface<Ev3Case> {};

TEST_P(Ev3EnablingTest, OpensOnlyWhenTheLatestRecordingCoveredAllFourDriveGestures) {
  // Counts on across recordings so that no pattern is used twice. In NeverClosedAgain the first
  // recording takes 0 to 3, then closed gets 4 on top of its earlier rows and pinch gets 5.
  int pattern = 0;
  for (const std::vector<std::string>& gestures : GetParam().recordings) {
    std::vector<std::pair<std::string, SampleRows>> rows;
    for (const std::string& name : gestures) rows.emplace_back(name, pattern_rows(pattern++, 1000));
    recorded(rows);
    press_train_model();
    ASSERT_TRUE(model_trained());
  }
  // isEnabled() is true only if the parents are enabled too, so the open cases also need the
  // Testing tab to be open.
  EXPECT_EQ(window->radioButtonEV3->isEnabled(), GetParam().enabled);
  EXPECT_EQ(window->eV3MACAddressLineEdit->isEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Ev3EnablingTest,
    ::testing::Values(
        Ev3Case{"ExactlyTheFour", {{"closed", "extension", "flexion", "straight"}}, true},
        Ev3Case{
            "TheFourAndAnother", {{"pinch", "straight", "flexion", "extension", "closed"}}, true},
        Ev3Case{"OnlyThree", {{"closed", "extension", "flexion"}}, false},
        // All four are recorded, but the latest recording ticked only two of them.
        Ev3Case{"TwoRecordingsOfTwo", {{"closed", "extension"}, {"flexion", "straight"}}, false},
        // A later training without them leaves the controls open.
        Ev3Case{"NeverClosedAgain",
                {{"closed", "extension", "flexion", "straight"}, {"closed", "pinch"}},
                true}),
    [](const ::testing::TestParamInfo<Ev3Case>& info) { return std::string(info.param.name); });

// Everything a training may change, taken in one go.
struct TrainingState {
  std::string indicator;
  bool testing_tab = false;
  bool stop_button = false;
  bool ev3_radio = false;
  bool ev3_address = false;
  bool model_trained = false;
  bool fitted = false;
  double gamma = 0.0;
  ColumnList chosen_data_header;
  std::map<int, std::string> classification_definition;
  std::vector<std::string> raw_cut_gestures;
  std::vector<std::size_t> raw_cut_sizes;
  std::vector<std::string> cut_rms_gestures;
  // The full values are kept, not just their sizes, so that a recalculation giving tables of the
  // same shape is still noticed.
  std::vector<std::vector<SampleRow>> cut_rms_values;
  ColumnList svm_columns;
  std::vector<double> svm_values;
};

TrainingState state_of(MainWindow& window) {
  TrainingState state;
  state.indicator = window.IndicatorModelTrained->styleSheet().toStdString();
  state.testing_tab = window.tabTesting->isEnabled();
  // The Testing tab's controls by their own state, whether the tab is open or not.
  state.stop_button = window.pushButtonStopTesting->isEnabledTo(window.tabTesting);
  state.ev3_radio = window.radioButtonEV3->isEnabledTo(window.tabTesting);
  state.ev3_address = window.eV3MACAddressLineEdit->isEnabledTo(window.tabTesting);
  // Held until the return, so all session fields come from one moment. The caller must not hold
  // the mutex already.
  std::lock_guard lock(window.session_mutex_);
  state.model_trained = window.MODEL_TRAINED;
  state.fitted = window.rbf_kernel_svm_clf.fitted();
  state.gamma = window.rbf_kernel_svm_clf.gamma();
  state.chosen_data_header = window.chosen_data_header;
  state.classification_definition = window.classification_definition;
  // Names and sizes go into parallel lists in iteration order, so a change in the order of
  // gestures counts as a difference too.
  for (const auto& [gesture, rows] : window.data_struct.raw_cut) {
    state.raw_cut_gestures.push_back(gesture);
    state.raw_cut_sizes.push_back(rows.size());
  }
  for (const auto& [gesture, table] : window.data_struct.cut_rms) {
    state.cut_rms_gestures.push_back(gesture);
    state.cut_rms_values.push_back(table.values);
  }
  state.svm_columns = window.data_struct.svm_data.columns;
  state.svm_values = window.data_struct.svm_data.values;
  return state;
}

// The checks are non-fatal, so one run reports every field that differs.
void expect_unchanged(const TrainingState& before, const TrainingState& after) {
  EXPECT_EQ(after.indicator, before.indicator);
  EXPECT_EQ(after.testing_tab, before.testing_tab);
  EXPECT_EQ(after.stop_button, before.stop_button);
  EXPECT_EQ(after.ev3_radio, before.ev3_radio);
  EXPECT_EQ(after.ev3_address, before.ev3_address);
  EXPECT_EQ(after.model_trained, before.model_trained);
  EXPECT_EQ(after.fitted, before.fitted);
  EXPECT_EQ(after.gamma, before.gamma);
  EXPECT_EQ(after.chosen_data_header, before.chosen_data_header);
  EXPECT_EQ(after.classification_definition, before.classification_definition);
  EXPECT_EQ(after.raw_cut_gestures, before.raw_cut_gestures);
  EXPECT_EQ(after.raw_cut_sizes, before.raw_cut_sizes);
  EXPECT_EQ(after.cut_rms_gestures, before.cut_rms_gestures);
  // Compared inside EXPECT_TRUE so that a mismatch does not print whole tables of numbers.
  EXPECT_TRUE(after.cut_rms_values == before.cut_rms_values);
  EXPECT_EQ(after.svm_columns, before.svm_columns);
  EXPECT_TRUE(after.svm_values == before.svm_values);
}

// One way for a training to fail: the recordings and channel groups that cause it.
struct FailureCase {
  const char* name;
  // Runs twice in each test, on a fresh window and again after a good training, so it must not
  // rely on what came before.
  std::function<void(testing::TrainingWindowTest&)> set_up;  // records and ticks
  const char* reason;  // part of the console line that says why
};

void PrintTo(const FailureCase& param, std::ostream* out) { *out << param.name; }

class TrainingFailureTest : public testing::TrainingWindowTest,
                            public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Reads everything on the console since the last clear, so clear_console() has to come before
  // the press. The loop goes on after a match because every line is also checked against the
  // success message.
  void expect_failed_with_reason() {
    bool said_why = false;
    for (const std::string& line : console_lines()) {
      if (line.rfind("Training failed: ", 0) == 0 &&
          line.find(GetParam().reason) != std::string::npos) {
        said_why = true;
      }
      EXPECT_NE(line, "Support Vector Machine is trained");
    }
    EXPECT_TRUE(said_why) << "no line saying '" << GetParam().reason << "'";
  }
};

TEST_P(TrainingFailureTest, LeavesTheWindowAndTheEarlierFitAsTheyWere) {
  // Before any training: the window stays untrained.
  GetParam().set_up(*this);
  const TrainingState untrained = state_of(*window);
  clear_console();
  press_train_model();
  expect_failed_with_reason();
  expect_unchanged(untrained, state_of(*window));
  EXPECT_FALSE(model_trained());

  // After a good training of all four drive gestures, on all five groups.
  window->pushButtonResetData->click();
  // Recordings add up in raw, so without this reset the failing case's gestures would join the
  // good training.
  recorded({{"closed", pattern_rows(0, 1000)},
            {"extension", pattern_rows(1, 1000)},
            {"flexion", pattern_rows(2, 1000)},
            {"straight", pattern_rows(3, 1000)}});
  tick_groups(boxes());
  press_train_model();
  ASSERT_TRUE(model_trained());
  // Copied before the next reset, so the same 56 windows (four gestures of 14) can be classified
  // again at the end.
  const FeatureTable earlier_features = svm_data();
  const std::vector<std::optional<int>> earlier_classes = predictions(earlier_features);

  // Reset data and the failing recordings and groups; then the controls set apart from
  // what a training would leave, so that any change shows.
  window->pushButtonResetData->click();
  GetParam().set_up(*this);
  window->IndicatorModelTrained->setStyleSheet(indicator::red);
  window->tabTesting->setEnabled(false);
  window->pushButtonStopTesting->setEnabled(true);
  const TrainingState before = state_of(*window);
  // The four drive gestures opened the EV3 choice and the reset left it open. It reads true
  // despite the disabled tab because the state is taken relative to tabTesting.
  ASSERT_TRUE(before.ev3_radio);
  clear_console();

  press_train_model();
  expect_failed_with_reason();
  expect_unchanged(before, state_of(*window));
  // Equal gamma and fitted flags would not prove that the fit is the same, so its answers on the
  // earlier windows are compared as well.
  EXPECT_EQ(predictions(earlier_features), earlier_classes);
}

const FailureCase failure_cases[] = {
    {"NoGroupTicked",
     [](testing::TrainingWindowTest& test) {
       test.recorded({{"fist", pattern_rows(4, 1000)}, {"open", pattern_rows(5, 1000)}});
       test.tick_groups({});
     },
     "no channel group"},
    {"OnlyOneGestureHasWindows",
     [](testing::TrainingWindowTest& test) {
       // 1000 rows give 14 windows but 126 give none, so only fist reaches the classifier's data.
       test.recorded({{"fist", pattern_rows(4, 1000)}, {"open", pattern_rows(5, 126)}});
     },
     "at least two gestures"},
    {"NoWindowsAtAll",
     [](testing::TrainingWindowTest& test) {
       test.recorded({{"fist", pattern_rows(4, 126)}, {"open", pattern_rows(5, 100)}});
     },
     "no windows"},
    {"EveryFeatureConstant",
     [](testing::TrainingWindowTest& test) {
       // The RMS of a window filled with 7.5 is again 7.5, so all three Euler features are equal
       // in every window of both gestures.
       test.recorded({{"fist", with_columns(pattern_rows(4, 1000), header_euler_angle, 7.5)},
                      {"open", with_columns(pattern_rows(5, 1000), header_euler_angle, 7.5)}});
       // Only this group may be ticked, since the other columns still vary and would give the
       // training something to separate.
       test.tick_groups({test.window->checkBoxPipeEulerAngles});
     },
     "constant"},
    {"NoFiniteValues",
     [](testing::TrainingWindowTest& test) {
       const double nan = std::numeric_limits<double>::quiet_NaN();
       // Each gesture spoils a different column, so the message has to gather the names over both
       // gestures.
       test.recorded({{"fist", with_columns(pattern_rows(4, 1000), {"GRAVITY_X"}, nan)},
                      {"open", with_columns(pattern_rows(5, 1000), {"GRAVITY_Y"}, nan)}});
       test.tick_groups({test.window->checkBoxPipeGravity});
     },
     // Long recordings: the line names the values and their columns, not the length.
     "windows held values that are not finite numbers in ['GRAVITY_X', 'GRAVITY_Y']"},
};

INSTANTIATE_TEST_SUITE_P(Failures, TrainingFailureTest, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           // The case name becomes the last part of the test's full name, so a
                           // single failure can be picked with a filter.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vemora
