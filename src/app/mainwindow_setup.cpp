// The Setup tab and the session resets: Connect (and the disconnect it implies),
// Calibrate, Reset calibration, Reset data and the channel-group boxes. The connect,
// disconnect and calibrate bodies run as jobs; every widget change they make goes through
// post_gui, in order. Reset calibration, Reset data and the boxes run on the GUI thread.
#include <QString>
#include <chrono>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "core/console.h"
#include "indicator_style.h"
#include "mainwindow.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

// How long "Connected" or "Connection error." stays under the Connect button.
constexpr auto status_display_time = 1s;
// The calibration countdown shows 3, 2, 1, one second apart.
constexpr int countdown_from = 3;
constexpr auto countdown_step = 1s;

}  // namespace

// Every press connects. A press while the link is open reconnects: the job first closes
// the link the way the disconnect job does, so the open port object is never opened a
// second time (see send_connect).
void MainWindow::connection_state_change() { run_connect(); }

void MainWindow::run_connect() {
  start_job([this] { send_connect(); });
}

void MainWindow::send_connect() {
  // Connect while connected: close the link cleanly first ("6", the port closed, the
  // window back to "not connected"), then scan as usual. Opening the already open port
  // object again is never tried.
  if (port_is_open()) send_disconnect();

  post_gui([this] {
    IndicatorConnection->setStyleSheet(indicator::yellow);
    labelConnectionStatus->setText("Please wait...");
  });
  try {
    armband_connect();
  } catch (const std::exception& error) {
    // The scan absorbs every port's failures itself; what reaches here (an unsupported
    // platform) means no port was tried. The window reports it like a failed scan.
    console::print("Connecting failed: {}", error.what());
  }

  bool open = false;
  std::string description;
  {
    std::lock_guard lock(port_mutex_);
    open = s.is_open();
    description = s.describe();
  }
  console::line(description);

  if (open) {
    post_gui([this] {
      IndicatorConnection->setStyleSheet(indicator::green);
      pushButtonCalibrate->setEnabled(true);
      labelConnectionStatus->setText("Connected");
    });
  } else {
    // A Calibrate button enabled by an earlier connection stays enabled.
    post_gui([this] {
      IndicatorConnection->setStyleSheet(indicator::red);
      labelConnectionStatus->setText("Connection error.");
    });
  }
  pause_job(status_display_time);
  post_gui([this] { labelConnectionStatus->clear(); });
}

void MainWindow::run_disconnect() {
  start_job([this] { send_disconnect(); });
}

void MainWindow::send_disconnect() {
  if (!port_is_open()) return;
  try {
    armband_close_exit();
  } catch (const PortError& error) {
    // The armband did not take "6" (it has gone): the link closes the port all the same,
    // so the window goes on as after a disconnect.
    console::print("The armband did not take the close command ({}); the port is closed.",
                   error.what());
  }
  post_gui([this] {
    tabRecord->setEnabled(false);
    tabTesting->setEnabled(false);
    pushButtonCalibrate->setEnabled(false);
    IndicatorConnection->setStyleSheet(indicator::red);
  });
}

void MainWindow::run_calibrate() {
  start_job([this] { send_calibrate(); });
}

void MainWindow::send_calibrate() {
  console::line("Calibrating...");
  post_gui([this] { IndicatorCalibration->setStyleSheet(indicator::yellow); });
  for (int count = countdown_from; count > 0; --count) {
    post_gui([this, count] { labelCalibrationCountdown->setText(QString::number(count)); });
    pause_job(countdown_step);
  }
  post_gui([this] { labelCalibrationCountdown->clear(); });

  try {
    armband_calibrate();
  } catch (const PortError& error) {
    // Nothing reached the armband: the window shows the calibration as failed and leaves
    // the rest as it was, so the operator can connect again and calibrate anew.
    console::print("Calibration failed, the armband port is not usable: {}", error.what());
    post_gui([this] { IndicatorCalibration->setStyleSheet(indicator::red); });
    return;
  }
  post_gui([this] {
    IndicatorCalibration->setStyleSheet(indicator::green);
    pushButtonCalibrationReset->setEnabled(true);
    pushButtonCalibrate->setEnabled(false);
    tabRecord->setEnabled(true);
  });
}

// GUI thread: waits at most for the device operation under way (one frame read of a
// recording, or a whole connect scan).
void MainWindow::send_reset_gain() {
  try {
    armband_reset_gain();
  } catch (const std::exception& error) {
    // The gain was not reset on the armband, so nothing else changes either: the red
    // indicator says the calibration state is in doubt until a new connect and calibrate.
    console::print("Reset calibration failed, the armband port is not usable: {}", error.what());
    IndicatorCalibration->setStyleSheet(indicator::red);
    return;
  }
  pushButtonCalibrate->setEnabled(true);
  IndicatorCalibration->setStyleSheet(indicator::dark_grey);
  tabRecord->setEnabled(false);
  tabTesting->setEnabled(false);
  IndicatorModelTrained->setStyleSheet(indicator::red);
  pushButtonCalibrationReset->setEnabled(false);
}

void MainWindow::reset_data() {
  // The job would go on storing rows into the emptied store, as a new first recording.
  if (refused_while_recording("Reset data")) return;
  DataStruct old_store;
  {
    std::lock_guard lock(session_mutex_);
    std::swap(data_struct, old_store);
    RECORDING_FIRST = false;
    // The classifier stays in memory, but nothing of it is the session's any more: a save
    // writes no model and no testing file until a training, a loaded model or a test.
    MODEL_TRAINED = false;
    TESTED = false;
    saved_recordings_.clear();
  }
  // The old recordings are freed here, outside the lock: a long session's rows take a
  // moment to give back.
  old_store = DataStruct{};

  tabTesting->setEnabled(false);
  checkBoxPipeFMG->setEnabled(false);
  checkBoxPipeGravity->setEnabled(false);
  checkBoxPipeAngularVelocity->setEnabled(false);
  checkBoxPipeLinearAcceleration->setEnabled(false);
  checkBoxPipeEulerAngles->setEnabled(false);
  pushButtonTrainModel->setEnabled(false);
  IndicatorModelTrained->setStyleSheet(indicator::red);
  clear_model_report("The recordings were reset; a new training makes a new report.");
}

// A changed choice of channel groups invalidates the trained model for testing; the
// classifier itself stays until Train Model runs again.
void MainWindow::data_type_state_change() {
  tabTesting->setEnabled(false);
  IndicatorModelTrained->setStyleSheet(indicator::red);
}

}  // namespace vemora
