// The Setup tab and the resets, driven by clicks against the armband simulator over a
// real pseudo-terminal: what the indicators, the status texts and the enabled states show
// after each step, and what reaches the armband.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "indicator_style.h"
#include "session_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::SessionTest;

using SetupTest = SessionTest;

std::string style(const QWidget* widget) { return widget->styleSheet().toStdString(); }

std::vector<std::string> values(const std::vector<testing::Sighting>& seen) {
  std::vector<std::string> texts;
  for (const auto& sighting : seen) texts.push_back(sighting.value);
  return texts;
}

TEST_F(SetupTest, ConnectCalibrateAndRecordFollowTheSessionStates) {
  start_simulator();
  open_window();

  // Connect: yellow and "Please wait..." during the scan, then green and "Connected",
  // emptied a second later; Calibrate opens, the Record tab stays shut.
  const auto clicked = std::chrono::steady_clock::now();
  click(window->pushButtonConnect);
  ASSERT_TRUE(wait_for([&] { return window->labelConnectionStatus->text() == "Please wait..."; }));
  EXPECT_EQ(style(window->IndicatorConnection), indicator::yellow);
  const auto status = watch([&] { return window->labelConnectionStatus->text().toStdString(); },
                            [&] { return window->threadpool.activeThreadCount() == 0; });
  ASSERT_TRUE(wait_for_jobs());
  ASSERT_EQ(values(status), (std::vector<std::string>{"Please wait...", "Connected", ""}));
  // The job shows it for 1 s. Either change may be seen late, so the text's own time on
  // screen proves nothing; but the emptying cannot be seen sooner than 1 s after the
  // click. Only a text that went at once or stayed fails.
  EXPECT_GE(status[2].seen_at - clicked, 1s);
  EXPECT_LT(status[2].seen_at - status[1].seen_at, 10s);
  EXPECT_EQ(style(window->IndicatorConnection), indicator::green);
  EXPECT_TRUE(window->pushButtonCalibrate->isEnabled());
  EXPECT_FALSE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->pushButtonCalibrationReset->isEnabled());
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::grey);
  EXPECT_TRUE(console_has("Connected at port: " + simulator->port_path()));
  const auto description = console_line_starting("Serial port " + simulator->port_path());
  ASSERT_TRUE(description.has_value()) << "no line describes the port";
  EXPECT_NE(description->find("open"), std::string::npos) << *description;
  EXPECT_NE(description->find("250000"), std::string::npos) << *description;

  // Calibrate: "3", "2", "1" a second apart, emptied, only then "5" and green.
  const auto calibrate_clicked = std::chrono::steady_clock::now();
  click(window->pushButtonCalibrate);
  ASSERT_TRUE(wait_for([&] { return window->labelCalibrationCountdown->text() == "3"; }));
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::yellow);
  const auto countdown =
      watch([&] { return window->labelCalibrationCountdown->text().toStdString(); },
            [&] { return window->threadpool.activeThreadCount() == 0; });
  ASSERT_TRUE(wait_for_jobs());
  ASSERT_EQ(values(countdown), (std::vector<std::string>{"3", "2", "1", ""}));
  for (int step = 1; step < 4; ++step) {
    // 1 s apart: the step-th change cannot be seen sooner than step seconds after the click.
    EXPECT_GE(countdown[step].seen_at - calibrate_clicked, step * 1s) << "step " << step;
    EXPECT_LT(countdown[step].seen_at - countdown[step - 1].seen_at, 10s) << "step " << step;
  }
  EXPECT_TRUE(console_has("Calibrating..."));
  EXPECT_TRUE(console_has("Calibration finished."));
  EXPECT_EQ(commands_received("05"), "05");
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::green);
  EXPECT_TRUE(window->pushButtonCalibrationReset->isEnabled());
  EXPECT_FALSE(window->pushButtonCalibrate->isEnabled());
  EXPECT_TRUE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->tabTesting->isEnabled());
  EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());

  // Start recording with two gestures of 1 s: the first recording completes.
  record({"closed", "flexion"});
  EXPECT_EQ(commands_received("052323"), "052323");
  const auto entries = recorded();
  const auto order = in_list_order({"closed", "flexion"});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, order[0]);
  EXPECT_EQ(entries[1].first, order[1]);
  EXPECT_GT(entries[0].second, 0u);
  EXPECT_GT(entries[1].second, 0u);
  EXPECT_TRUE(recording_first());
  EXPECT_TRUE(window->pushButtonTrainModel->isEnabled());
  for (QWidget* box : {static_cast<QWidget*>(window->checkBoxPipeFMG),
                       static_cast<QWidget*>(window->checkBoxPipeGravity),
                       static_cast<QWidget*>(window->checkBoxPipeAngularVelocity),
                       static_cast<QWidget*>(window->checkBoxPipeLinearAcceleration),
                       static_cast<QWidget*>(window->checkBoxPipeEulerAngles)}) {
    EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
  }
  EXPECT_EQ(window->progressBarRecording->value(), 100);
  EXPECT_EQ(shown_picture_color(), QColor(Qt::white));
  EXPECT_EQ(style(window->IndicatorModelTrained), indicator::red);
  EXPECT_FALSE(window->tabTesting->isEnabled());
  EXPECT_EQ(style(window->IndicatorConnection), indicator::green);
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::green);
}

TEST_F(SetupTest, ConnectWithNoArmbandShowsTheErrorForASecond) {
  point_at_no_armband();
  open_window();

  const auto clicked = std::chrono::steady_clock::now();
  click(window->pushButtonConnect);
  const auto status = watch([&] { return window->labelConnectionStatus->text().toStdString(); },
                            [&] { return window->threadpool.activeThreadCount() == 0; });
  ASSERT_TRUE(wait_for_jobs());
  // The scan of no port at all is too quick to catch "Please wait..." reliably.
  std::vector<std::string> texts = values(status);
  if (!texts.empty() && texts.front() == "") texts.erase(texts.begin());
  if (!texts.empty() && texts.front() == "Please wait...") texts.erase(texts.begin());
  ASSERT_EQ(texts, (std::vector<std::string>{"Connection error.", ""}));
  // The job shows it for 1 s: its emptying cannot be seen sooner than 1 s after the click
  // (see ConnectCalibrateAndRecordFollowTheSessionStates).
  EXPECT_GE(status.back().seen_at - clicked, 1s);
  EXPECT_LT(status.back().seen_at - status[status.size() - 2].seen_at, 10s);
  EXPECT_EQ(style(window->IndicatorConnection), indicator::red);
  EXPECT_FALSE(window->pushButtonCalibrate->isEnabled());
  EXPECT_FALSE(window->tabRecord->isEnabled());
  const auto description = console_line_starting("Serial port ");
  ASSERT_TRUE(description.has_value());
  EXPECT_NE(description->find("closed"), std::string::npos) << *description;
}

// Connect while connected closes the link ("6") before the new scan, so the open port
// object is never opened twice; the window goes back to "connected, not calibrated".
TEST_F(SetupTest, ConnectWhileConnectedClosesTheLinkFirst) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();

  clear_console();
  click(window->pushButtonConnect);
  ASSERT_TRUE(wait_for([&] { return window->labelConnectionStatus->text() == "Connected"; }));
  ASSERT_TRUE(wait_for_jobs());

  EXPECT_EQ(commands_received("0560"), "0560");
  const std::vector<std::string> lines = console_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Disconnected");
  EXPECT_TRUE(console_has("Connected at port: " + simulator->port_path()));
  EXPECT_TRUE(window->port_is_open());
  EXPECT_EQ(style(window->IndicatorConnection), indicator::green);
  EXPECT_TRUE(window->pushButtonCalibrate->isEnabled());
  EXPECT_FALSE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->tabTesting->isEnabled());
}

TEST_F(SetupTest, DisconnectJobClosesAnOpenLinkOnly) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();

  window->run_disconnect();
  ASSERT_TRUE(wait_for_jobs());
  EXPECT_EQ(commands_received("056"), "056");
  EXPECT_TRUE(console_has("Disconnected"));
  EXPECT_FALSE(window->port_is_open());
  EXPECT_EQ(style(window->IndicatorConnection), indicator::red);
  EXPECT_FALSE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->tabTesting->isEnabled());
  EXPECT_FALSE(window->pushButtonCalibrate->isEnabled());

  // Closed already: nothing happens.
  window->IndicatorConnection->setStyleSheet(indicator::green);
  clear_console();
  window->run_disconnect();
  ASSERT_TRUE(wait_for_jobs());
  EXPECT_EQ(commands_received("056"), "056");
  EXPECT_TRUE(console_lines().empty());
  EXPECT_EQ(style(window->IndicatorConnection), indicator::green);
}

TEST_F(SetupTest, ResetCalibrationAfterARecordingGoesBackToBeforeCalibrate) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();
  record({"closed", "extension"});
  window->IndicatorModelTrained->setStyleSheet(indicator::green);  // as after a training
  window->tabTesting->setEnabled(true);

  click(window->pushButtonCalibrationReset);
  EXPECT_TRUE(console_has("Gain reset."));
  EXPECT_EQ(commands_received("0523234"), "0523234");
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::dark_grey);
  EXPECT_EQ(style(window->IndicatorModelTrained), indicator::red);
  EXPECT_TRUE(window->pushButtonCalibrate->isEnabled());
  EXPECT_FALSE(window->pushButtonCalibrationReset->isEnabled());
  EXPECT_FALSE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->tabTesting->isEnabled());
  // The recordings and the first-recording state stay.
  EXPECT_EQ(recorded().size(), 2u);
  EXPECT_TRUE(recording_first());
  EXPECT_TRUE(window->pushButtonTrainModel->isEnabledTo(window->tabRecord));

  // And calibrating again opens the Record tab again.
  calibrate();
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::green);
}

TEST_F(SetupTest, ResetDataEmptiesTheStoreAndMakesTheNextRecordingAFirstOne) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();
  record({"closed", "extension"});
  window->IndicatorModelTrained->setStyleSheet(indicator::green);
  window->tabTesting->setEnabled(true);
  window->checkBoxPipeGravity->setChecked(true);

  click(window->pushButtonResetData);
  EXPECT_TRUE(recorded().empty());
  EXPECT_FALSE(recording_first());
  EXPECT_FALSE(window->tabTesting->isEnabled());
  EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());
  EXPECT_FALSE(window->checkBoxPipeFMG->isEnabled());
  EXPECT_FALSE(window->checkBoxPipeEulerAngles->isEnabled());
  EXPECT_TRUE(window->checkBoxPipeGravity->isChecked()) << "the ticks stay";
  EXPECT_EQ(style(window->IndicatorModelTrained), indicator::red);
  EXPECT_EQ(window->progressBarRecording->value(), 100) << "the progress bar stays";
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_EQ(window->selected_gestures, in_list_order({"closed", "extension"}));
  }

  // One gesture is again too few.
  clear_console();
  record({"closed"});
  EXPECT_TRUE(console_has("Please select more than one gesture"));
  EXPECT_TRUE(recorded().empty());
}

TEST_F(SetupTest, ChangingAChannelGroupInvalidatesTheModelEvenWhenSetBack) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();
  record({"closed", "extension"});

  for (QCheckBox* box :
       {window->checkBoxPipeFMG, window->checkBoxPipeGravity, window->checkBoxPipeAngularVelocity,
        window->checkBoxPipeLinearAcceleration, window->checkBoxPipeEulerAngles}) {
    window->IndicatorModelTrained->setStyleSheet(indicator::green);
    window->tabTesting->setEnabled(true);
    click(box);
    EXPECT_FALSE(window->tabTesting->isEnabled()) << box->objectName().toStdString();
    EXPECT_EQ(style(window->IndicatorModelTrained), indicator::red);

    window->IndicatorModelTrained->setStyleSheet(indicator::green);
    window->tabTesting->setEnabled(true);
    click(box);  // back as it was
    EXPECT_FALSE(window->tabTesting->isEnabled());
    EXPECT_EQ(style(window->IndicatorModelTrained), indicator::red);
  }
  EXPECT_TRUE(window->checkBoxPipeFMG->isChecked());
}

// With the armband gone the commands cannot be written: one console line, no crash, the
// calibration indicator red, and nothing else changed.
TEST_F(SetupTest, CalibrateAndResetCalibrationWithThePortGone) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();

  simulator->vanish();
  clear_console();
  click(window->pushButtonCalibrationReset);
  ASSERT_TRUE(console_line_starting("Reset calibration failed").has_value());
  EXPECT_FALSE(console_has("Gain reset."));
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::red);
  EXPECT_TRUE(window->pushButtonCalibrationReset->isEnabled());
  EXPECT_TRUE(window->tabRecord->isEnabled());

  window->run_calibrate();
  ASSERT_TRUE(wait_for_jobs());
  ASSERT_TRUE(console_line_starting("Calibration failed").has_value());
  EXPECT_FALSE(console_has("Calibration finished."));
  EXPECT_EQ(style(window->IndicatorCalibration), indicator::red);
  EXPECT_EQ(window->labelCalibrationCountdown->text(), "");

  // The window stays usable: a new connect reports the armband missing.
  click(window->pushButtonConnect);
  ASSERT_TRUE(
      wait_for([&] { return window->labelConnectionStatus->text() == "Connection error."; }));
  ASSERT_TRUE(wait_for_jobs());
  EXPECT_EQ(style(window->IndicatorConnection), indicator::red);
  EXPECT_FALSE(window->tabRecord->isEnabled());
}

// Closing the window during the countdown ends the program cleanly: the job stops at its
// next pause and the calibrate command is never sent.
TEST_F(SetupTest, ClosingDuringTheCountdownEndsTheJob) {
  start_simulator();
  open_window();
  connect_armband();

  click(window->pushButtonCalibrate);
  ASSERT_TRUE(wait_for([&] { return window->labelCalibrationCountdown->text() == "3"; }));
  window->close();
  ASSERT_TRUE(wait_for([&] { return window.isNull(); }, 10s));
  EXPECT_EQ(commands_received("0"), "0");
  EXPECT_FALSE(console_has("Calibration finished."));
}

}  // namespace
}  // namespace vemora
