// Save Session with names from anywhere: a working folder named in any script (on Windows
// the model writer once got the temporary file's name narrowed to the ANSI code page,
// which cannot hold such letters, and the model failed to save there alone), and gesture
// names that this platform cannot put in a file name (refused with a line, the rest saved).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/model_file.h"
#include "core/session/save_session.h"
#include "core/utf8_path.h"
#include "session_test_files.h"

namespace vemora {
namespace {

using testing::read_file;
using testing::TemporaryDirectory;

// Two classes apart on one feature: enough for libsvm to fit.
GesturePipeline small_fitted_pipeline() {
  FeatureTable table;
  table.columns = {"FSR_1"};
  table.values = {0.0, 0.1, 0.2, 1.0, 1.1, 1.2};
  const std::vector<int> labels = {1, 1, 1, 2, 2, 2};
  GesturePipeline pipeline;
  pipeline.fit(table, labels);
  return pipeline;
}

TEST(ModelFileFolder, TheModelIsWrittenIntoAFolderNamedInAnyScript) {
  const auto now = testing::local_time(2024, 3, 5, 9, 7, 30);
  const SessionClock clock = [now] { return now; };
  TemporaryDirectory dir;
  const std::filesystem::path folder = dir.path() / path_from_utf8("Sitzung ñandú 手 Ωμέγα");
  std::filesystem::create_directory(folder);
  console::Capture console;
  SessionSnapshot session;
  session.model_trained = true;
  session.model_text = [pipeline = small_fitted_pipeline()](const std::string&) {
    return write_model_text(pipeline, {{1, "ñandú"}, {2, "手"}});
  };

  const SaveOutcome outcome = save_session(session, folder, clock);

  const std::filesystem::path model = folder / "trained_svm_model_2024_03_05_0907_.sav";
  EXPECT_TRUE(outcome.failed.empty()) << console.text();
  ASSERT_TRUE(std::filesystem::exists(model)) << console.text();
  EXPECT_FALSE(read_file(model).empty());
  EXPECT_EQ(outcome.written.back(), utf8_of(model));
}

TEST(GestureFileNames, AGestureThatCannotNameAFileIsRefusedAndTheRestSaved) {
#if defined(_WIN32)
  const std::vector<std::string> unfit = {"a/b", "what?", "a*", "a<b>", "a|b", "say \"hi\""};
#else
  const std::vector<std::string> unfit = {"a/b", "../up"};
#endif
  const auto now = testing::local_time(2024, 3, 5, 9, 7, 30);
  const SessionClock clock = [now] { return now; };
  for (const std::string& gesture : unfit) {
    SCOPED_TRACE(gesture);
    TemporaryDirectory dir;
    console::Capture console;
    SessionSnapshot session;
    session.recording_first = true;
    session.raw[gesture] = {SampleRow{}};
    session.raw["fist"] = {SampleRow{}};

    const SaveOutcome outcome = save_session(session, dir.path(), clock);

    const std::string refused = "2024_03_05_0907_raw_" + gesture + ".csv";
    EXPECT_EQ(outcome.failed, std::vector<std::string>{utf8_of(dir.path() / refused)});
    EXPECT_THAT(console.lines(),
                ::testing::Contains("Could not save " + utf8_of(dir.path() / refused) + ": " +
                                    std::string(unfit_gesture_name_reason())));
    // Nothing was written for the refused gesture, the other gesture's file was.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"2024_03_05_0907_raw_fist.csv"}));
  }
}

}  // namespace
}  // namespace vemora
