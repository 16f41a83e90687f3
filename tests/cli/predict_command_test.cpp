// vemora_cli predict: a saved session classified in the live test's windows, written as
// the testing log, with the accuracy against the recorded gestures on standard error.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "core/model/live_window.h"
#include "core/session/saved_session.h"

namespace vemora {
namespace {

using testing::CliRun;
using testing::CliTest;
using testing::first_stamp;
using testing::second_stamp;
using testing::three_gestures;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class CliPredictTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    write_session(first_stamp, three_gestures, 1.7e9);
    ASSERT_EQ(run({"train", first_stamp, "--groups", "FMG", "-o", "model.sav"}).code, 0);
  }
};

TEST_F(CliPredictTest, WritesTheTestingLogOfTheLiveWindows) {
  // Another session with the same gestures, flexion recorded first, and one more gesture
  // that the model does not know.
  write_session(second_stamp, {{"flexion", 1}, {"closed", 0}, {"pinch", 3}}, 1.8e9);
  const CliRun result = run({"predict", "model.sav", second_stamp});
  ASSERT_EQ(result.code, 0) << result.err;

  const std::vector<std::string> log = lines_of(result.out);
  ASSERT_EQ(log.size(), 1u + 3 * 19) << "19 windows of 75 rows every 50 rows in 1000 rows each";
  EXPECT_EQ(log[0], "0,1,2,3,4,5,6,7,8,9");
  // The first window: flexion's rows 0..74; its RMS values as the live test computes
  // them, its class, and its last row's time.
  const SampleRows flexion = testing::pattern_rows(1, 1000, 1.8e9);
  const std::vector<double> rms =
      window_rms(std::span(flexion.data(), live_window_length), column_indices(header_fsr));
  EXPECT_EQ(log[1], fmt::format("{},2,{}", fmt::join(rms, ","), flexion[74][t_column]));
  // The second window starts 50 rows on.
  EXPECT_TRUE(log[2].ends_with(fmt::format(",2,{}", flexion[124][t_column]))) << log[2];
  EXPECT_TRUE(log[20].ends_with(fmt::format(",1,{}", 1.8e9 + 20 + 0.01 * 74))) << log[20];

  EXPECT_NE(result.err.find("flexion: 19 of 19 windows named right (100.0 %)"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("closed: 19 of 19 windows named right (100.0 %)"), std::string::npos);
  EXPECT_EQ(result.err.find("pinch:"), std::string::npos) << "the model names no pinch";
  EXPECT_NE(result.err.find("Accuracy: 38 of 38 windows (100.0 %)"), std::string::npos);
}

TEST_F(CliPredictTest, WritesTheLogToAFileNeverOverAnother) {
  write_text("taken.csv", "earlier");
  const CliRun refused = run({"predict", "model.sav", first_stamp, "-o", "taken.csv"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(read_text("taken.csv"), "earlier");

  const CliRun written = run({"predict", "model.sav", first_stamp, "-o", "log.csv"});
  ASSERT_EQ(written.code, 0) << written.err;
  EXPECT_TRUE(written.out.empty());
  EXPECT_EQ(lines_of(read_text("log.csv")).size(), 1u + 3 * 19);
  EXPECT_NE(written.err.find("Accuracy: 57 of 57 windows (100.0 %)"), std::string::npos);
}

TEST_F(CliPredictTest, SaysWhenNoGestureCanBeScored) {
  write_session(second_stamp, {{"pinch", 3}, {"wave", 4}}, 1.8e9);
  const CliRun result = run({"predict", "model.sav", second_stamp});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(lines_of(result.out).size(), 1u + 2 * 19);
  EXPECT_NE(result.err.find("No gesture of the session is named by the model"), std::string::npos);
}

}  // namespace
}  // namespace vemora
