// The command-line tool's training against the window's: gestures recorded through the
// window from the armband simulator, trained with Train Model and saved with Save
// Session; vemora_cli train on the saved raw files must write the very same model file.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/model/model_file.h"
#include "core/session/raw_file_hash.h"
#include "core/version.h"
#include "session_fixture.h"

namespace vemora {
namespace {

using testing::SessionTest;

std::string file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The one file in the working directory whose name matches the wildcard `pattern`.
std::string single_file(const QString& pattern) {
  const QStringList found = QDir::current().entryList({pattern}, QDir::Files);
  EXPECT_EQ(found.size(), 1) << pattern.toStdString();
  return found.isEmpty() ? std::string() : found.front().toStdString();
}

class CliModelAgreementTest : public SessionTest {};

TEST_F(CliModelAgreementTest, TrainOnSavedFilesWritesTheWindowsModelByteForByte) {
  start_simulator();  // each start of transmission brings the next gesture's pattern
  open_window();
  connect_armband();
  calibrate();
  record({"closed", "extension", "flexion"}, "1");
  window->checkBoxPipeFMG->setChecked(true);
  window->checkBoxPipeGravity->setChecked(false);
  window->checkBoxPipeAngularVelocity->setChecked(true);
  window->checkBoxPipeLinearAcceleration->setChecked(false);
  window->checkBoxPipeEulerAngles->setChecked(false);

  clear_console();
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(console_has("Support Vector Machine is trained"));
  ASSERT_TRUE(wait_for_jobs());
  window->actionSave_Session->trigger();
  ASSERT_TRUE(console_has("Raw data saved"));
  const std::string window_model = single_file("trained_svm_model_*.sav");
  ASSERT_FALSE(window_model.empty());

  const std::string raw_file = single_file("*raw_flexion.csv");
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string> args = {"train", raw_file, "--groups", "fmg,angular_velocity",
                                         "-o",    "cli.sav"};
  ASSERT_EQ(cli::run_cli(args, out, err), 0) << err.str();
  const std::string cli_bytes = file_bytes("cli.sav");
  EXPECT_FALSE(cli_bytes.empty());
  EXPECT_EQ(cli_bytes, file_bytes(window_model));
}

// The window's model file and model report name the raw files of the save that wrote
// them, with the hash of each file's bytes, and what else made the model.
TEST_F(CliModelAgreementTest, TheSavedModelAndReportNameTheRawFilesTheyWereMadeFrom) {
  start_simulator();
  open_window();
  connect_armband();
  calibrate();
  record({"closed", "extension"}, "1");
  window->checkBoxPipeFMG->setChecked(true);
  window->checkBoxPipeEulerAngles->setChecked(true);
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(console_has("Support Vector Machine is trained"));
  ASSERT_TRUE(wait_for_jobs());
  window->actionSave_Session->trigger();
  ASSERT_TRUE(console_has("Model report saved"));

  std::vector<TrainedFile> expected;
  for (const char* gesture : {"closed", "extension"}) {
    const std::string raw = single_file(QString("*raw_%1.csv").arg(gesture));
    const std::string stamp = raw.substr(0, raw.find("raw_"));
    const std::string bytes = file_bytes(raw);
    const auto rows = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n') - 1);
    expected.push_back({stamp, gesture, rows, sha256_hex(bytes)});
  }
  const ModelFileContent model =
      read_model_file(file_bytes(single_file("trained_svm_model_*.sav")));
  ASSERT_TRUE(model.provenance);
  EXPECT_EQ(model.provenance->made_by, std::string(program_name_and_version));
  EXPECT_EQ(model.provenance->groups, (std::vector<std::string>{"FMG", "EULER_ANGLES"}));
  EXPECT_EQ(model.provenance->trained_on, expected);

  const std::string report = file_bytes(single_file("*model_report.csv"));
  std::string tail = fmt::format("made_by,groups,window_length,window_step,folds\n"
                                 "{},FMG EULER_ANGLES,74,50,5\n"
                                 "stamp,gesture,rows,sha256\n",
                                 program_name_and_version);
  for (const TrainedFile& file : expected) {
    tail += fmt::format("{},{},{},{}\n", file.stamp, file.gesture, file.rows, file.sha256);
  }
  EXPECT_TRUE(report.ends_with(tail)) << report;
}

}  // namespace
}  // namespace vemora
