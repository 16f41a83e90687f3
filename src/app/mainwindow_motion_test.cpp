// The Motion Test and the Control menu's settings. A Motion Test is a live test run whose
// decisions a MotionTestRun counts against its prompts (motion_test_run.h): it reads and
// classifies the stream as a live test does, with the same post-processing, and Stop ends
// it as it ends a live test. Its figures go to the console, the Motion Test dialog and
// the next save; the testing log stays the last live test's.
#include <fmt/format.h>

#include <QDateTime>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "mainwindow.h"
#include "motion_test_dialog.h"
#include "motion_test_run.h"
#include "motion_test_setup_dialog.h"

namespace vemora {
namespace {

// The trained classes and their names, or nothing without a fitted classifier.
std::optional<std::map<int, std::string>> trained_gestures(MainWindow& window) {
  std::lock_guard lock(window.session_mutex_);
  if (!window.rbf_kernel_svm_clf.fitted() || window.classification_definition.size() < 2) {
    return std::nullopt;
  }
  return window.classification_definition;
}

std::vector<int> classes_of(const std::map<int, std::string>& gestures) {
  std::vector<int> classes;
  for (const auto& [gesture_class, name] : gestures) classes.push_back(gesture_class);
  return classes;
}

}  // namespace

const ControlSettings& MainWindow::control_settings() const { return control_settings_; }

void MainWindow::set_control_settings(const ControlSettings& settings) {
  if (settings == control_settings_) return;
  control_settings_ = settings;
  const bool running = TEST_ONGOING.load() || pushButtonStopTesting->isEnabled();
  console::print("Control: {}{}.", settings.description(),
                 running ? " (from the next Start)" : "");
}

void MainWindow::motion_test_setup() {
  MotionTestSetupDialog setup(this);
  if (setup.exec() != QDialog::Accepted) return;
  run_motion_test(setup.choice());
}

void MainWindow::run_motion_test(const MotionTestChoice& choice) {
  if (refused_while_recording("a Motion Test")) return;
  if (TEST_ONGOING.load() || pushButtonStopTesting->isEnabled()) {
    console::line("A test runs: stop it before starting a Motion Test.");
    return;
  }
  const std::optional<std::map<int, std::string>> gestures = trained_gestures(*this);
  if (!gestures) {
    console::line("The Motion Test needs a trained model: train one or load a model first.");
    return;
  }
  const std::uint32_t seed = choice.seed.value_or(std::random_device{}());
  std::vector<int> order =
      motion_test_order(classes_of(*gestures), choice.settings.trials_per_gesture, seed);
  auto motion = std::make_shared<MotionTestRun>(*this, std::move(order), *gestures, choice);

  motion_test_running_ = true;
  if (tabTesting->isEnabled()) tabWidget->setCurrentWidget(tabTesting);
  pushButtonStartTesting->setEnabled(false);
  pushButtonStopTesting->setEnabled(true);
  const std::uint64_t run = ++test_run_;
  motion_test_run_ = run;
  const ControlSettings settings = control_settings();
  console::print("Motion Test: {} trials ({} per gesture), {}.",
                 choice.settings.trials_per_gesture * gestures->size(),
                 choice.settings.trials_per_gesture, settings.description());
  start_job([this, run, settings, motion] {
    try {
      start_motion_test(run, settings, *motion);
    } catch (...) {
      motion_test_running_ = false;
      throw;
    }
    finish_motion_test(*motion);
  });
}

void MainWindow::finish_motion_test(const MotionTestRun& motion) {
  if (motion.began()) {
    const MotionTestResult result = motion.result();
    for (const std::string& line : motion_test_lines(result)) console::line(line);
    {
      std::lock_guard lock(session_mutex_);
      data_struct.motion_test = result;
    }
    post_gui([this, result] {
      motion_test_dialog->show_result(result);
      show_motion_test_dialog();
    });
  }
  motion_test_running_ = false;
}

void MainWindow::show_motion_test_dialog() {
  motion_test_dialog->show();
  motion_test_dialog->raise();
  motion_test_dialog->activateWindow();
}

}  // namespace vemora
