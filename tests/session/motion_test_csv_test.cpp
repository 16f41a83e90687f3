// The Motion Test file: its trials, a blank line, then its summary per gesture and
// overall, with empty fields for the times that do not exist.
#include "core/session/motion_test_csv.h"
#include "support/motion_trials.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vemora {
namespace {

std::string motion_test_text(const MotionTestResult& result) {
  std::string text;
  CsvWriter csv([&](std::string_view chunk) { text.append(chunk); });
  write_motion_test(csv, result);
  csv.flush();
  return text;
}

// A gesture name comes from a picture's file name and may hold a comma: it is quoted, so
// every row keeps its columns.
TEST(MotionTestFile, TrialsThenTheSummary) {
  const MotionTestResult result = summarize_motion_test(
      {
          testing::motion_trial(1, 2, "open, wide", 0.1, 0.9, 25, 20),
          testing::motion_trial(2, 1, "fist", 1.5, std::nullopt, 30, 10),
          testing::motion_trial(3, 2, "open, wide", std::nullopt, std::nullopt, 0, 0),
      },
      {}, false);
  EXPECT_EQ(motion_test_text(result),
            "trial,gesture,class,selection_s,completion_s,completed,decisions,correct,"
            "realtime_accuracy\n"
            "1,\"open, wide\",2,0.1,0.9,1,25,20,0.8\n"
            "2,fist,1,1.5,,0,30,10,0.3333333333333333\n"
            "3,\"open, wide\",2,,,0,0,0,0.0\n"
            "\n"
            "gesture,trials,completed,completion_rate,mean_selection_s,mean_completion_s,"
            "realtime_accuracy\n"
            "fist,1,0,0.0,1.5,,0.3333333333333333\n"
            "\"open, wide\",2,1,0.5,0.1,0.9,0.8\n"
            "overall,3,1,0.3333333333333333,0.8,0.9,0.5454545454545454\n");
}

// Stop before the first trial ended: the sections' headers and an overall row of zeros.
TEST(MotionTestFile, NoTrialsLeaveTheHeadersAndAnEmptyOverall) {
  EXPECT_EQ(motion_test_text(summarize_motion_test({}, {}, true)),
            "trial,gesture,class,selection_s,completion_s,completed,decisions,correct,"
            "realtime_accuracy\n"
            "\n"
            "gesture,trials,completed,completion_rate,mean_selection_s,mean_completion_s,"
            "realtime_accuracy\n"
            "overall,0,0,0.0,,,0.0\n");
}

}  // namespace
}  // namespace vemora
