// Post-processing of live decisions on the real window: the Control menu's vote and
// rejection reach the next run, which logs each window's decision beside the testing log
// (whose form stays), says its figures at the end, shows only decided gestures and holds
// the robot still on a rejection. With both off a run is what it always was.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/control/decision_filter.h"
#include "core/robot/drive.h"
#include "sim/fake_ev3_brick.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveTest;

class ControlLiveTest : public LiveTest {
 protected:
  void run_for(std::size_t rows) {
    press_start();
    ASSERT_TRUE(wait_for_log(rows));
    press_stop();
    expect_stopped();
  }

  std::optional<ControlLog> control_log() const {
    std::lock_guard lock(window->session_mutex_);
    return window->data_struct.control_log;
  }

  // The session files whose names end with `suffix`.
  static std::vector<fs::path> files_ending(const std::string& suffix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(fs::current_path())) {
      if (entry.path().filename().string().ends_with(suffix)) found.push_back(entry.path());
    }
    return found;
  }

  static std::vector<std::string> text_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The action of the Control menu's submenu `submenu` whose text is `text`.
  QAction* control_action(const char* submenu, const QString& text) const {
    auto* menu = window->findChild<QMenu*>(submenu);
    if (menu == nullptr) return nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
};

TEST_F(ControlLiveTest, TheMenuSetsTheNextRunsPostProcessing) {
  trained_session();
  QAction* vote = control_action("menuMajorityVote", "Over 5 decisions");
  QAction* rejection = control_action("menuRejection", "Below margin 0.5");
  ASSERT_NE(vote, nullptr);
  ASSERT_NE(rejection, nullptr);
  vote->trigger();
  rejection->trigger();
  EXPECT_EQ(window->control_settings(), (ControlSettings{5, 0.5}));
  EXPECT_TRUE(console_has("Control: vote of 5, no rejection."));
  EXPECT_TRUE(console_has("Control: vote of 5, rejection below margin 0.5."));

  clear_console();
  run_for(60);
  const std::vector<TestingRow> rows = log();
  const std::optional<ControlLog> decisions = control_log();
  ASSERT_TRUE(decisions);
  EXPECT_EQ(decisions->settings, (ControlSettings{5, 0.5}));
  // One decision per logged window, for the same class and time; the decisions are the
  // filter's over the logged classifications.
  ASSERT_EQ(decisions->rows.size(), rows.size());
  DecisionFilter replay(decisions->settings);
  std::size_t rejected = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const ControlRow& row = decisions->rows[i];
    EXPECT_EQ(row.predicted, static_cast<int>(rows[i][k_fmg]));
    EXPECT_EQ(row.time, rows[i][k_fmg + 1]);
    EXPECT_EQ(row.decision, replay.add({row.predicted, row.confidence}));
    if (!replay.last_judged()) ++rejected;
  }
  const std::optional<std::string> figures =
      console_line_starting("Control (vote of 5, rejection below margin 0.5): ");
  ASSERT_TRUE(figures);
  EXPECT_TRUE(figures->starts_with("Control (vote of 5, rejection below margin 0.5): " +
                                   std::to_string(rows.size()) + " decisions, "))
      << *figures;

  // The save writes them beside the testing log, which keeps its form.
  window->actionSave_Session->trigger();
  EXPECT_TRUE(console_has("Live decisions saved"));
  const std::vector<fs::path> saved = files_ending("live_decisions.csv");
  ASSERT_EQ(saved.size(), 1u);
  const std::vector<std::string> lines = text_lines(saved.front());
  ASSERT_EQ(lines.size(), rows.size() + 1);
  EXPECT_EQ(lines.front(), "time,predicted,confidence,decision,vote,reject_below");
  std::size_t empty_decisions = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].ends_with(",5,0.5")) << lines[i];
    if (lines[i].find(",,5,0.5") != std::string::npos) ++empty_decisions;
  }
  std::size_t no_gesture = 0;
  for (const ControlRow& row : decisions->rows) no_gesture += row.decision ? 0 : 1;
  EXPECT_EQ(empty_decisions, no_gesture);
  EXPECT_EQ(files_ending("testing.csv").size(), 1u);
}

TEST_F(ControlLiveTest, WithBothOffARunLogsAndSaysNothingNew) {
  trained_session();
  run_for(100);
  EXPECT_FALSE(control_log());
  EXPECT_FALSE(console_line_starting("Control"));
  window->actionSave_Session->trigger();
  EXPECT_TRUE(files_ending("live_decisions.csv").empty());
  EXPECT_FALSE(console_has("Live decisions saved"));
}

TEST_F(ControlLiveTest, ARejectedWindowShowsNothingAndHoldsTheRobotStill) {
  trained_session({"closed", "extension", "flexion", "straight"});
  ev3::FakeEv3Brick brick;
  {
    std::lock_guard lock(window->session_mutex_);
    window->ev3_connector = brick.connector();
  }
  click(window->radioButtonEV3);
  // No window is ever sure enough.
  window->set_control_settings({1, std::numeric_limits<double>::infinity()});
  run_for(40);
  const std::size_t windows = log().size();
  ASSERT_TRUE(brick.wait_for_messages(windows + 1, 5s));
  EXPECT_EQ(probe.pictures(), 0u) << "a rejected window changes no picture";
  const std::vector<ev3::WheelSpeeds> drives = brick.drives();
  ASSERT_EQ(drives.size(), windows);
  for (const ev3::WheelSpeeds& drive : drives) EXPECT_EQ(drive, (ev3::WheelSpeeds{0, 0}));
  EXPECT_EQ(brick.stops(), 1u);
  EXPECT_TRUE(console_has(
      "Control (no vote, rejection below margin inf): " + std::to_string(windows) +
      " decisions, 100.0 % rejected, instability 0.0 % before the vote, 0.0 % after."));
}

}  // namespace
}  // namespace vemora
