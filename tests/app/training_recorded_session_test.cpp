// Train Model and Save Session on gestures recorded through the window from the armband
// simulator: the whole road from the armband's frames to the files, with real rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/model/gesture_pipeline.h"
#include "indicator_style.h"
#include "session_fixture.h"

namespace vemora {
namespace {

using testing::SessionTest;

// The lines of a text file, without the header line.
int data_lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int>(file.readAll().count('\n')) - 1;
}

// The one file in the working directory whose name matches the wildcard `pattern`.
QString only_file(const QString& pattern) {
  const QStringList found = QDir::current().entryList({pattern}, QDir::Files);
  EXPECT_EQ(found.size(), 1) << pattern.toStdString();
  return found.isEmpty() ? QString() : found.front();
}

class RecordedTrainingTest : public SessionTest {};

TEST_F(RecordedTrainingTest, TrainsOnRecordedGesturesAndSavesThem) {
  start_simulator();  // each start of transmission brings the next gesture's pattern
  open_window();
  connect_armband();
  calibrate();
  record({"closed", "extension"}, "1");
  const auto gestures = recorded();
  ASSERT_EQ(gestures.size(), 2u);
  for (const auto& [name, rows] : gestures) ASSERT_GE(rows, 127u) << name << " has no window";
  EXPECT_TRUE(window->pushButtonTrainModel->isEnabled());

  clear_console();
  click(window->pushButtonTrainModel);
  EXPECT_TRUE(console_has("Support Vector Machine is trained"));
  EXPECT_EQ(window->IndicatorModelTrained->styleSheet(), indicator::green);
  EXPECT_TRUE(window->tabTesting->isEnabled());
  EXPECT_FALSE(window->radioButtonEV3->isEnabled()) << "two gestures are not the four";
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_TRUE(window->MODEL_TRAINED);
    EXPECT_EQ(window->classification_definition,
              (std::map<int, std::string>{{1, gestures[0].first}, {2, gestures[1].first}}));
    // The classifier tells the two recorded gestures apart on their own windows.
    for (const auto& [name, table] : window->data_struct.cut_rms) {
      ASSERT_FALSE(table.empty()) << name;
      for (std::size_t w = 0; w < table.size(); ++w) {
        std::vector<double> fsr(table.values[w].begin(), table.values[w].begin() + fsr_count);
        EXPECT_EQ(window->rbf_kernel_svm_clf.predict(fsr), table.classes[w]) << name << " " << w;
      }
    }
  }

  clear_console();
  window->actionSave_Session->trigger();
  EXPECT_EQ(console_count("Raw data saved"), 1u);
  EXPECT_EQ(console_count("Svm_data saved"), 1u);
  for (const auto& [name, rows] : gestures) {
    const QString gesture = QString::fromStdString(name);
    EXPECT_EQ(data_lines(only_file("*_raw_" + gesture + ".csv")), static_cast<int>(rows))
        << "every recorded row of " << name;
    EXPECT_GT(data_lines(only_file("*_rms_" + gesture + ".csv")), 0);
  }
  const GesturePipeline loaded =
      GesturePipeline::load(only_file("trained_svm_model_*.sav").toStdString());
  EXPECT_EQ(loaded.feature_names(), header_fsr);
}

}  // namespace
}  // namespace vemora
