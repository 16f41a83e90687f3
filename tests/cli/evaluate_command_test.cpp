// vemora_cli evaluate: the model report's cross-validation of the training the tool makes,
// and leave-one-session-out, whose answer is known for sessions that agree and for
// sessions whose gestures were recorded with each other's patterns.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "core/model/cross_validation.h"
#include "core/model/model_provenance.h"
#include "core/model/train_svm.h"
#include "core/model/training_set.h"
#include "core/session/model_report_csv.h"
#include "core/session/saved_session.h"

namespace vemora {
namespace {

using testing::CliRun;
using testing::CliTest;
using testing::first_stamp;
using testing::GesturePattern;
using testing::second_stamp;
using testing::three_gestures;

// The same three gestures recorded with each other's patterns: a wearer who put the band
// on turned by one sensor, say.
const std::vector<GesturePattern> turned_gestures = {
    {"closed", 1}, {"flexion", 2}, {"extension", 0}};

// The rows of the CSV section that starts with the header `header` (up to the next
// header line, which starts with a letter where the section's rows hold a number).
std::vector<std::string> csv_section(const std::string& text, const std::string& header) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == header) {
      inside = true;
    } else if (inside) {
      rows.push_back(line);
    }
  }
  return rows;
}

class CliEvaluateTest : public CliTest {};

TEST_F(CliEvaluateTest, PrintsTheModelReportOfTheWindowsTrainingWithItsFolds) {
  const std::string picked = write_session(first_stamp, three_gestures);
  const CliRun result =
      run({"evaluate", first_stamp, "--groups", "FMG", "--folds", "3", "--csv", "report.csv"});
  ASSERT_EQ(result.code, 0) << result.err;

  // The same figures as the window's report on the same training.
  const SavedSession session = read_saved_session(picked);
  const TrainingSet set = prepare_training_set(session.raw);
  const std::optional<Training> training =
      train_svm({true, false, false, false, false}, set.cut_rms);
  ASSERT_TRUE(training);
  const CrossValidation expected =
      cross_validate(training->svm_data, training->labels, set.classification_definition, 3);
  ASSERT_TRUE(expected.report);
  for (const std::string& line : report_lines(*expected.report)) {
    EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_NE(result.out.find("Blocked cross-validation: 3 folds over 42 windows, groups FMG"),
            std::string::npos)
      << result.out;
  for (const std::string fold : {"1 ", "2 ", "3 ", "all "}) {
    EXPECT_NE(result.out.find("\n" + fold), std::string::npos) << fold;
  }
  EXPECT_EQ(result.out.find("\n4 "), std::string::npos) << "three folds only";
  EXPECT_EQ(result.out.find("Leave one session out"), std::string::npos) << "one session";

  std::string csv;
  CsvWriter writer([&](std::string_view chunk) { csv.append(chunk); });
  ModelReport report = *expected.report;
  report.provenance = training_provenance({true, false, false, false, false});
  add_trained_session(*report.provenance, first_stamp, session.raw);
  write_model_report(writer, report);
  writer.flush();
  EXPECT_EQ(read_text("report.csv"), csv) << "one session: the model report's CSV alone";
}

TEST_F(CliEvaluateTest, HoldingOutASessionScoresWorseWhenTheSessionsDisagree) {
  write_session(first_stamp, three_gestures, 1.7e9);
  write_session(second_stamp, turned_gestures, 1.8e9);
  constexpr const char* agreeing_stamp = "2026_12_18_0800_";
  write_session(agreeing_stamp, three_gestures, 1.9e9);

  // Within each session the gestures are told apart perfectly.
  for (const char* stamp : {first_stamp, second_stamp}) {
    const CliRun within = run({"evaluate", stamp});
    ASSERT_EQ(within.code, 0) << within.err;
    EXPECT_NE(within.out.find("Cross-validated accuracy: 100.0 %"), std::string::npos)
        << within.out;
  }

  // Sessions that agree: a model from one names the other's windows right.
  const CliRun agreeing =
      run({"evaluate", first_stamp, agreeing_stamp, "--csv", "agree.csv", "--json", "agree.json"});
  ASSERT_EQ(agreeing.code, 0) << agreeing.err;
  EXPECT_EQ(
      csv_section(read_text("agree.csv"), "held_out_session,stamp,windows,correct,accuracy"),
      (std::vector<std::string>{"2026_12_16_1030_,2026_12_16_1030_,42,42,1.0",
                                "2026_12_18_0800_,2026_12_18_0800_,42,42,1.0", "mean,,,,1.0"}));

  // Sessions that disagree: each held-out session's patterns are other gestures' in the
  // model of the other session, so every window is named wrong.
  const CliRun disagreeing =
      run({"evaluate", first_stamp, second_stamp, "--csv", "turned.csv", "--json", "turned.json"});
  ASSERT_EQ(disagreeing.code, 0) << disagreeing.err;
  EXPECT_EQ(
      csv_section(read_text("turned.csv"), "held_out_session,stamp,windows,correct,accuracy"),
      (std::vector<std::string>{"2026_12_16_1030_,2026_12_16_1030_,42,0,0.0",
                                "2026_12_17_0915_,2026_12_17_0915_,42,0,0.0", "mean,,,,0.0"}));
  EXPECT_NE(disagreeing.out.find("Leave one session out"), std::string::npos);
  EXPECT_NE(disagreeing.out.find("2026_12_17_0915_"), std::string::npos);
  EXPECT_NE(disagreeing.err.find("Holding out session 2 of 2: 2026_12_17_0915_"), std::string::npos)
      << disagreeing.err;

  // The JSON file holds the same figures.
  const std::string json = read_text("turned.json");
  EXPECT_NE(
      json.find(R"("leave_one_session_out": {"sessions": [{"session": "2026_12_16_1030_", )"
                R"("stamp": "2026_12_16_1030_", "windows": 42, "correct": 0, "accuracy": 0}, )"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("mean_accuracy": 0})"), std::string::npos) << json;
  EXPECT_NE(read_text("agree.json").find(R"("mean_accuracy": 1})"), std::string::npos);
  EXPECT_NE(json.find(R"("groups": ["FMG"])"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("folds": 5)"), std::string::npos) << json;
}

TEST_F(CliEvaluateTest, RefusesExistingOutputsBeforeAnyWork) {
  write_session(first_stamp, three_gestures);
  write_text("taken.json", "earlier");
  const CliRun refused = run({"evaluate", first_stamp, "--json", "taken.json"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("taken.json exists already"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("Reading"), std::string::npos) << refused.err;
  EXPECT_EQ(read_text("taken.json"), "earlier");
  EXPECT_EQ(run({"evaluate", first_stamp, "--json", "taken.json", "--force"}).code, 0);
  EXPECT_TRUE(read_text("taken.json").starts_with("{\n  \"groups\""));
}

}  // namespace
}  // namespace vemora
