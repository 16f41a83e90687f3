// The command-line tool's training against the window's: gestures recorded through the
// window from the armband simulator, trained with Train Model and saved with Save
// Session; vemora_cli train on the saved raw files must write the very same model file.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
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

}  // namespace
}  // namespace vemora
