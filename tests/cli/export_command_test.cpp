// vemora_cli export: a saved session as one BDF+ file, the same file the core's export
// writes; refusals for a missing target, an existing file and a session that does not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_test_support.h"
#include "core/session/bdf_export.h"
#include "core/session/saved_session.h"

namespace vemora {
namespace {

using testing::CliRun;
using testing::CliTest;
using testing::first_stamp;
using testing::three_gestures;

// The tests write a session into the fixture's temporary directory, run the export command
// in-process and compare its file byte for byte with one that export_bdf makes from the same
// recordings. Refusals are checked by exit code, by message and by what is left on disk. The whole
// fixture is skipped in a build without the export.
std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliExportTest : public CliTest {
 protected:
  void SetUp() override {
    // The base must be set up before the skip, because TearDown runs even for a skipped test and
    // returns to the directory saved here.
    CliTest::SetUp();
    if (!bdf_export_available()) GTEST_SKIP() << "this build has no BDF+ export";
  }
};

TEST_F(CliExportTest, WritesTheSessionAsTheCoreExportDoes) {
  write_session(first_stamp, three_gestures, 1.7e9);
  const CliRun result = run({"export", first_stamp, "--bdf", "session.bdf"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("BDF+ exported to session.bdf: 20 channels, 3 gestures, "))
      << result.out;

  const SavedSession session = read_saved_session(raw_file_name(first_stamp, "closed"));
  export_bdf(session.raw, "direct.bdf");
  EXPECT_EQ(bytes_of("session.bdf"), bytes_of("direct.bdf"));
}

TEST_F(CliExportTest, RefusesWhatItCannotDo) {
  write_session(first_stamp, three_gestures, 1.7e9);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // The temporary stream is closed at the end of this statement, so the text is on disk before a
  // command runs.
  std::ofstream("taken.bdf") << "keep me";
  // Code 2 is for a command line that is wrong in itself, 1 for a well-formed one that fails on
  // its files.
  const Case cases[] = {
      {{"export", first_stamp}, 2, "--bdf FILE is required"},
      {{"export", "--bdf", "x.bdf"}, 2, "export takes one SESSION"},
      {{"export", first_stamp, "--bdf", "x.bdf", "--rate", "0"}, 2, "--rate"},
      {{"export", first_stamp, "--bdf", "taken.bdf"}, 1, "taken.bdf"},
      {{"export", "2020_01_01_0000_", "--bdf", "y.bdf"}, 1, "2020_01_01_0000_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliRun result = run(c.args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // A refusal may neither change the existing file nor leave a partial new one; x.bdf was the
  // target of two refused runs.
  EXPECT_EQ(bytes_of("taken.bdf"), "keep me");
  EXPECT_FALSE(std::filesystem::exists("x.bdf"));
  EXPECT_FALSE(std::filesystem::exists("y.bdf"));
}

}  // namespace
}  // namespace vemora
