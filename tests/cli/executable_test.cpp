// The built vemora_cli program itself: the results alone on standard output, the core's
// console lines and the progress on standard error, and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli_test_support.h"

namespace vemora {
namespace {

using testing::CliRun;
using testing::CliTest;
using testing::first_stamp;
using testing::three_gestures;

// The program, built beside the tests: build/src/cli/ next to build/tests/.
std::filesystem::path cli_program() {
  // The link names the running test binary whatever the working directory is, which matters
  // because SetUp has moved into a temporary one. For build/tests/NAME the two parent_path calls
  // give build.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" /
         "cli" / "vemora_cli";
}

// std::system returns a wait status, not an exit code. A program ended by a signal gives -1, which
// matches no code expected here.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class CliExecutableTest : public CliTest {
 protected:
  // The shell splits args at spaces, since only the program's path is quoted. Each run overwrites
  // out.txt and err.txt, so read them before the next run.
  int run_program(const std::string& args) {
    const std::string command =
        "'" + cli_program().string() + "' " + args + " >out.txt 2>err.txt </dev/null";
    return exit_code(std::system(command.c_str()));
  }
};

TEST_F(CliExecutableTest, TrainsWithResultsOnStandardOutputAndProgressOnStandardError) {
  ASSERT_TRUE(std::filesystem::exists(cli_program())) << cli_program();
  write_session(first_stamp, three_gestures);
  ASSERT_EQ(run_program(std::string("train ") + first_stamp + " --groups FMG"), 0)
      << read_text("err.txt");
  EXPECT_EQ(read_text("out.txt"),
            "Model written to trained_svm_model_2026_12_16_1030_.sav\n"
            "{1: 'closed', 2: 'flexion', 3: 'extension'}\n"
            "['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', 'FSR_7', 'FSR_8']\n");
  const std::string err = read_text("err.txt");
  EXPECT_NE(err.find("Data windows cut\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Support Vector Machine is trained\n"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists("trained_svm_model_2026_12_16_1030_.sav"));

  // The model of the first run is still in the directory, so the same command is now refused.
  EXPECT_EQ(run_program(std::string("train ") + first_stamp + " --groups FMG"), 1);
  EXPECT_NE(read_text("err.txt").find("exists already"), std::string::npos);
  // A usage error gives 2 instead of 1, and prints nothing on standard output.
  EXPECT_EQ(run_program("train --groups NOSE"), 2);
  EXPECT_TRUE(read_text("out.txt").empty());
}

}  // namespace
}  // namespace vemora
