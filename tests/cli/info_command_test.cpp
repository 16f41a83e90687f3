// vemora_cli info: what a raw file, a model file and the other session files hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"

namespace vemora {
namespace {

using testing::CliRun;
using testing::CliTest;
using testing::first_stamp;
using testing::three_gestures;

// The tests run the info command on files made in the fixture's temporary directory and check the
// text it prints. Recordings come from write_session and the model from a real run of the train
// command, so the model test depends on training too. The remaining kinds all get the same small
// table as content, which shows that the file name alone decides the kind.
class CliInfoTest : public CliTest {};

TEST_F(CliInfoTest, DescribesARawFileAndItsSession) {
  write_session(first_stamp, three_gestures, 1.7e9);
  const CliRun result = run({"info", raw_file_name(first_stamp, "flexion")});
  ASSERT_EQ(result.code, 0) << result.err;
  // Gestures start 20 s apart, so flexion, the second, begins at 1700000000 + 20. Its 1000 rows
  // are 0.01 s apart and span 999 steps, hence 9.990 s and not 10. The other gestures are those of
  // the raw files with the same stamp.
  EXPECT_EQ(result.out,
            "kind: raw recording\n"
            "session: 2026_12_16_1030_\n"
            "gesture: flexion\n"
            "rows: 1000\n"
            "first t: 1700000020\n"
            "last t: 1700000029.99\n"
            "duration: 9.990 s\n"
            "other gestures: ['closed', 'extension']\n");
}

TEST_F(CliInfoTest, DescribesAModelFile) {
  write_session(first_stamp, three_gestures, 1.7e9);
  // The groups are named in reverse on purpose: the report below still lists FMG before gravity,
  // so the order on the command line does not reach the model.
  ASSERT_EQ(run({"train", first_stamp, "--groups", "GRAVITY,FMG", "-o", "m.sav"}).code, 0);
  const CliRun result = run({"info", "m.sav"});
  ASSERT_EQ(result.code, 0) << result.err;
  // The compared text stops before the number of support vectors, which this test leaves open, as
  // it does the value of gamma.
  EXPECT_TRUE(result.out.starts_with(
      "kind: model file\n"
      "format version: 3\n"
      "classes: {1: 'closed', 2: 'flexion', 3: 'extension'}\n"
      "feature columns: ['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', 'FSR_7', "
      "'FSR_8', 'GRAVITY_X', 'GRAVITY_Y', 'GRAVITY_Z']\n"
      "channel groups: ['FMG', 'Gravity']\n"
      "support vectors: "))
      << result.out;
  EXPECT_NE(result.out.find("\ngamma: "), std::string::npos);
  EXPECT_NE(result.out.find("\nC: 15\n"
                            "made by: vemora_quelto "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\ntrained groups: FMG,GRAVITY\n"
                            "windows: 74 rows every 50 rows\n"
                            "trained on: 3 raw files\n"
                            "  raw file: 2026_12_16_1030_raw_closed.csv, 1000 rows, sha256 "),
            std::string::npos)
      << result.out;

  // The first line resembles a model file's header and the second cannot be read as part of one,
  // so the command has to fail with a message that mentions a line.
  write_text("broken.sav", "vemora-gesture-model 2\nnonsense\n");
  const CliRun broken = run({"info", "broken.sav"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find("line"), std::string::npos) << broken.err;
}

TEST_F(CliInfoTest, DescribesTheOtherSessionFilesByKind) {
  struct Case {
    std::string name;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {"rms_open, wide.csv", "RMS windows of one gesture"},
      {"svm_input.csv", "classifier input (the training's windows, chosen columns)"},
      {"testing.csv", "testing log (RMS values, class, time per live window)"},
      {"model_report.csv", "model report (cross-validation, in sections)"},
      {"link_report.csv", "link report (each stream's link figures)"},
      {"live_decisions.csv", "live decisions (post-processed decisions of a live test)"},
      {"motion_test.csv", "Motion Test figures"},
  };
  for (const Case& c : cases) {
    const std::string path = std::string(first_stamp) + c.name;
    // The quoted "b,c" is one column name, so the header gives three columns, and the two lines
    // after it are the rows counted.
    write_text(path, "a,\"b,c\",d\n1,2,3\n4,5,6\n");
    const CliRun result = run({"info", path});
    ASSERT_EQ(result.code, 0) << c.name << result.err;
    // Only the name that starts with rms_ carries a gesture, so the other kinds must print no
    // gesture line.
    const std::string gesture = c.name.starts_with("rms_") ? "gesture: open, wide\n" : "";
    EXPECT_EQ(result.out, "kind: " + c.kind + "\n" + gesture +
                              "columns: ['a', 'b,c', 'd']\n"
                              "rows: 2\n")
        << c.name;
  }
  // Nothing was written under this name, yet the expected message is about the name and not about
  // an absent file.
  const CliRun other = run({"info", std::string(first_stamp) + "notes.csv"});
  EXPECT_EQ(other.code, 1);
  EXPECT_NE(other.err.find("not a file of a saved session"), std::string::npos);
}

}  // namespace
}  // namespace vemora
