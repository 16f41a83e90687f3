// The window program's --version and --help, answered before any window (or display).
#include "information_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/version.h"

namespace vemora {
namespace {

// Passes each argument list to answer_information_options with a string stream as output, then
// compares the returned exit code and the start of the written text. An exit code of 0 means the
// question was answered; an empty optional means the program should start, and then nothing may be
// written.
TEST(InformationOptions, VersionAndHelpAnswerAndEverythingElseStartsTheProgram) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> exit_code;
    std::string output_start;
  };
  const std::string version_line = std::string(program_name_and_version) + "\n";
  // Help wins when both options are given, even after --version, and "--versions" shows that an
  // option must match as a whole word.
  const Case cases[] = {
      {{"--version"}, 0, version_line},
      {{"-platform", "offscreen", "--version"}, 0, version_line},
      {{"--help"}, 0, "Usage: vemora_quelto [--version] [--help] [Qt options]\n"},
      {{"-h"}, 0, "Usage: vemora_quelto"},
      {{"--version", "--help"}, 0, "Usage: vemora_quelto"},
      {{}, std::nullopt, ""},
      {{"-platform", "offscreen"}, std::nullopt, ""},
      {{"--versions"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::ostringstream out;
    EXPECT_EQ(answer_information_options(c.arguments, out), c.exit_code);
    EXPECT_TRUE(out.str().starts_with(c.output_start)) << out.str();
    // A prefix comparison cannot show that nothing else was written, so silence needs an exact
    // one.
    if (!c.exit_code) {
      EXPECT_EQ(out.str(), "");
    }
  }
  EXPECT_EQ(version_line, "vemora_quelto " + std::string(program_version) + "\n");
}

}  // namespace
}  // namespace vemora
