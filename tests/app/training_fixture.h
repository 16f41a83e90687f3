#pragma once
// A real MainWindow in a fresh working directory, with recordings put straight into the
// session store instead of recorded through the armband: synthetic rows of known,
// clearly separable patterns keep the training and export tests fast and exact.
#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "core/armband/columns.h"
#include "core/armband/sample_row.h"
#include "core/console.h"
#include "support/pattern_rows.h"
#include "mainwindow.h"

namespace vemora::testing {

// The same rows with every value of the named columns replaced by `value`.
inline SampleRows with_columns(SampleRows rows, const ColumnList& names, double value) {
  for (const std::string& name : names) {
    const std::size_t c = *column_index(name);
    for (SampleRow& row : rows) row[c] = value;
  }
  return rows;
}

class TrainingWindowTest : public WorkingDirectoryTest {
 protected:
  void SetUp() override {
    WorkingDirectoryTest::SetUp();
    add_resources({"closed", "extension", "flexion", "straight", "pinch"});
    capture_.emplace();
    window = new MainWindow;
    capture_->clear();
  }

  void TearDown() override {
    delete window.data();
    capture_.reset();
    WorkingDirectoryTest::TearDown();
  }

  // The helpers are public so that tables of cases can set up a window with them.
 public:
  // What a completed recording leaves: the rows appended to `raw` (a gesture's first
  // recording places it last), `selected_gestures` replaced, RECORDING_FIRST set, and
  // Train Model and the channel-group boxes enabled on an enabled Record tab.
  void recorded(const std::vector<std::pair<std::string, SampleRows>>& gestures) {
    {
      std::lock_guard lock(window->session_mutex_);
      window->selected_gestures.clear();
      for (const auto& [name, rows] : gestures) {
        SampleRows& stored = window->data_struct.raw[name];
        stored.insert(stored.end(), rows.begin(), rows.end());
        window->selected_gestures.push_back(name);
      }
      window->RECORDING_FIRST = true;
    }
    window->tabRecord->setEnabled(true);
    window->pushButtonTrainModel->setEnabled(true);
    for (QCheckBox* box : boxes()) box->setEnabled(true);
  }

  // Two gestures of 1000 rows each (14 windows each), patterns 0 and 1.
  void recorded_two(const std::string& first = "closed", const std::string& second = "flexion") {
    recorded({{first, pattern_rows(0, 1000)}, {second, pattern_rows(1, 1000)}});
  }

  // Ticks exactly the channel groups given, in the order given.
  void tick_groups(const std::vector<QCheckBox*>& ticked) {
    for (QCheckBox* box : boxes()) box->setChecked(false);
    for (QCheckBox* box : ticked) box->setChecked(true);
  }

  std::vector<QCheckBox*> boxes() const {
    return {window->checkBoxPipeFMG, window->checkBoxPipeGravity,
            window->checkBoxPipeAngularVelocity, window->checkBoxPipeLinearAcceleration,
            window->checkBoxPipeEulerAngles};
  }

  // Presses Train Model as the operator does (through its signal).
  void press_train_model() { window->pushButtonTrainModel->click(); }

  bool model_trained() const {
    std::lock_guard lock(window->session_mutex_);
    return window->MODEL_TRAINED;
  }

  // The classes the window's classifier gives for each row of `features` (nothing for
  // a row it refuses).
  std::vector<std::optional<int>> predictions(const FeatureTable& features) const {
    std::lock_guard lock(window->session_mutex_);
    std::vector<std::optional<int>> classes;
    for (std::size_t i = 0; i < features.rows(); ++i) {
      classes.push_back(window->rbf_kernel_svm_clf.predict(features.row(i)));
    }
    return classes;
  }

  FeatureTable svm_data() const {
    std::lock_guard lock(window->session_mutex_);
    return window->data_struct.svm_data;
  }

  std::vector<std::string> console_lines() const { return capture_->lines(); }
  void clear_console() { capture_->clear(); }

  QPointer<MainWindow> window;

 private:
  std::optional<console::Capture> capture_;
};

}  // namespace vemora::testing
