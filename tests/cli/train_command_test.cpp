// vemora_cli train: the model file the window's Train Model and Save Session would write,
// from one session or several pooled, and the refusals of the tool as a whole.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "core/model/model_file.h"
#include "core/model/model_provenance.h"
#include "core/model/train_svm.h"
#include "core/model/training_set.h"
#include "core/session/raw_file_hash.h"
#include "core/session/saved_session.h"
#include "core/session/session_file_names.h"

namespace vemora {
namespace {

using testing::CliRun;
using testing::CliTest;
using testing::first_stamp;
using testing::second_stamp;
using testing::three_gestures;

// The model text the window saves after Open Session and Train Model with `ticked`, done
// with the calls the window makes (mainwindow_training.cpp, mainwindow_export.cpp).
std::string window_model_text(const std::string& picked, const std::array<bool, 5>& ticked) {
  // The session is read back from disk rather than built from the rows in memory, so both sides of
  // the comparison start from the same raw files.
  const SavedSession session = read_saved_session(picked);
  const TrainingSet set = prepare_training_set(session.raw);
  const std::optional<Training> training = train_svm(ticked, set.cut_rms);
  // A failed training returns a sentence instead of a model, so the caller's text comparison fails
  // and prints the reason.
  if (!training) return "the window's training failed";
  // The window's rows have no stamp until the save that writes them and the model.
  ModelProvenance provenance = training_provenance(ticked);
  // The rows go in with an empty stamp and stamp_unsaved fills in the session's stamp afterwards,
  // in the order the window does it. The stamp has to be in place before write_model_text, which
  // takes the provenance as it then stands.
  add_trained_session(provenance, "", session.raw);
  stamp_unsaved(provenance, session.stamp);
  return write_model_text(training->pipeline, set.classification_definition, provenance);
}

// Adds nothing to CliTest but a suite name of its own; run, write_session, write_raw, read_text
// and console_lines are inherited from there.
class CliTrainTest : public CliTest {};

TEST_F(CliTrainTest, WritesTheModelFileTheWindowWritesByteForByte) {
  // Recorded closed, flexion, extension: the classes follow the recording, not the names.
  const std::string picked = write_session(first_stamp, three_gestures);
  const CliRun result = run({"train", first_stamp, "--groups", "FMG,euler_angles"});
  // An ASSERT, because everything below reads the model file, which a failed run would not leave
  // behind.
  ASSERT_EQ(result.code, 0) << result.err;

  // Without -o the model lands under the name made from the session's stamp.
  const std::string written = read_text(model_file_name(first_stamp));
  // The first and last ticks stand for FMG and euler_angles, the two groups named on the command
  // line. Their columns are the eight FSR and three EULER_ANGLE names printed below.
  EXPECT_EQ(written, window_model_text(picked, {true, false, false, false, true}));
  const ModelFileContent model = read_model_file(written);
  // Sorting by name would have made extension class 2 and flexion class 3.
  EXPECT_EQ(model.class_names, (ClassNames{{1, "closed"}, {2, "flexion"}, {3, "extension"}}));
  EXPECT_EQ(result.out,
            "Model written to trained_svm_model_2026_12_16_1030_.sav\n"
            "{1: 'closed', 2: 'flexion', 3: 'extension'}\n"
            "['FSR_1', 'FSR_2', 'FSR_3', 'FSR_4', 'FSR_5', 'FSR_6', 'FSR_7', "
            "'FSR_8', 'EULER_ANGLE_X', 'EULER_ANGLE_Y', 'EULER_ANGLE_Z']\n");
  // The progress text goes to the error stream, so standard output can be compared as a whole
  // above.
  EXPECT_NE(result.err.find("Opened session 2026_12_16_1030_: 3 gestures, 3,000 rows"),
            std::string::npos);
}

TEST_F(CliTrainTest, PoolsSessionsAsOneRecordingOfTheirRowsInSessionOrder) {
  // Two sessions sharing "flexion"; a third session holds what pooling must make of
  // them: each gesture's rows of the first session, then those of the second.
  const SampleRows closed = testing::pattern_rows(0, 900, 1.7e9);
  // The four row counts 900, 700, 800 and 1000 all differ, so an entry of trained_on with the
  // wrong file's count cannot pass.
  const SampleRows flexion_a = testing::pattern_rows(1, 700, 1.7e9 + 20);
  const SampleRows flexion_b = testing::pattern_rows(1, 800, 1.8e9);
  const SampleRows pinch = testing::pattern_rows(2, 1000, 1.8e9 + 20);
  write_raw(first_stamp, "closed", closed);
  write_raw(first_stamp, "flexion", flexion_a);
  write_raw(second_stamp, "flexion", flexion_b);
  write_raw(second_stamp, "pinch", pinch);
  constexpr const char* pooled_stamp = "2026_12_18_0800_";
  SampleRows flexion = flexion_a;
  // The first session's flexion rows must come before the second's; the other way round, the
  // reference would be a different recording.
  flexion.insert(flexion.end(), flexion_b.begin(), flexion_b.end());
  write_raw(pooled_stamp, "closed", closed);
  write_raw(pooled_stamp, "flexion", flexion);
  write_raw(pooled_stamp, "pinch", pinch);

  // The second session is named by its pinch file alone, yet its flexion file must be used too:
  // one raw file stands for the whole session it belongs to.
  ASSERT_EQ(run({"train", first_stamp, raw_file_name(second_stamp, "pinch"), "--groups", "FMG",
                 "-o", "two.sav"})
                .code,
            0);
  ASSERT_EQ(run({"train", pooled_stamp, "--groups", "FMG", "-o", "one.sav"}).code, 0);
  // The same classifier; each file names the raw files it was made from, by their stamps
  // and the hashes of their bytes.
  const ModelFileContent two = read_model_file(read_text("two.sav"));
  const ModelFileContent one = read_model_file(read_text("one.sav"));
  // Both models are written again without their provenance, which has to differ because the raw
  // files do. What remains to compare is the pipeline and the class names.
  EXPECT_EQ(write_model_text(two.pipeline, two.class_names),
            write_model_text(one.pipeline, one.class_names));
  // Flexion occurs in both sessions but gets one number, and pinch, new in the second session,
  // follows the classes of the first.
  EXPECT_EQ(two.class_names, (ClassNames{{1, "closed"}, {2, "flexion"}, {3, "pinch"}}));
  // Builds the expected entry for one raw file. The hash is taken from the file on disk, so the
  // recordings must stay unchanged between training and this check.
  const auto file = [&](const char* stamp, const char* gesture, std::size_t rows) {
    return TrainedFile{stamp, gesture, rows, sha256_hex(read_text(raw_file_name(stamp, gesture)))};
  };
  ASSERT_TRUE(two.provenance);
  EXPECT_EQ(two.provenance->trained_on,
            (std::vector<TrainedFile>{file(first_stamp, "closed", 900),
                                      file(first_stamp, "flexion", 700),
                                      file(second_stamp, "flexion", 800),
                                      file(second_stamp, "pinch", 1000)}));
  // The pooled flexion file counts 700 + 800 = 1500 rows, and three files stand where the two
  // sessions had four.
  EXPECT_EQ(one.provenance->trained_on,
            (std::vector<TrainedFile>{file(pooled_stamp, "closed", 900),
                                      file(pooled_stamp, "flexion", 1500),
                                      file(pooled_stamp, "pinch", 1000)}));
}

TEST_F(CliTrainTest, NeverReplacesAFileUnlessForced) {
  write_session(first_stamp, three_gestures);
  // The two files stand where the two runs below would write: one at the name given with -o, one
  // at the default name. Their text is no model, so any write to them would show.
  write_text("taken.sav", "earlier model");
  write_text(model_file_name(first_stamp), "earlier default");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"train", first_stamp, "--groups", "FMG", "-o", "taken.sav"},
        std::vector<std::string>{"train", first_stamp, "--groups", "FMG"}}) {
    const CliRun refused = run(args);
    // Code 1, not 2: the command line is well formed and it is the state of the folder that stops
    // the run.
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("exists already; name another file or add --force to replace it"),
              std::string::npos)
        << refused.err;
    // Refused before the work: no training was made for nothing.
    EXPECT_EQ(refused.err.find("Training on"), std::string::npos);
  }
  EXPECT_EQ(read_text("taken.sav"), "earlier model");
  EXPECT_EQ(read_text(model_file_name(first_stamp)), "earlier default");

  ASSERT_EQ(run({"train", first_stamp, "--groups", "FMG", "-o", "taken.sav", "--force"}).code, 0);
  // Three classes can only come from the new training, so --force did replace the placeholder
  // text.
  EXPECT_EQ(read_model_file(read_text("taken.sav")).class_names.size(), 3u);
}

TEST_F(CliTrainTest, FailsWhenTheTrainingFailsAndSaysWhy) {
  // One gesture with plenty of rows: the session opens without trouble and the failure comes from
  // the training itself, which needs two classes.
  write_raw(first_stamp, "closed", testing::pattern_rows(0, 1000, 1.7e9));
  const CliRun result = run({"train", first_stamp, "--groups", "FMG"});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("the training failed"), std::string::npos) << result.err;
  // The exact reason is looked for among the console's lines and must match one entirely, while
  // the error stream is searched only for the tool's short summary.
  const std::vector<std::string> lines = console_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Training failed: only ['closed'] has windows, at least two gestures need "
                      "them; the model was not changed"),
            lines.end());
  // A failed training must not leave a file at the default name, where a later run would be
  // refused because it exists.
  EXPECT_FALSE(std::filesystem::exists(model_file_name(first_stamp)));
}

TEST_F(CliTrainTest, RefusesBadCommandLinesAndSessionsWithClearMessages) {
  write_session(first_stamp, three_gestures);
  // A session whose flexion file holds a word where a number belongs, on its line 3.
  constexpr const char* spoiled_stamp = "2026_12_19_1200_";
  // Starts as a good copy of the session, so the single field changed below is the only thing that
  // can be refused.
  write_session(spoiled_stamp, three_gestures);
  const std::string spoiled = raw_file_name(spoiled_stamp, "flexion");
  std::string text = read_text(spoiled);
  const std::size_t line_3 = text.find('\n', text.find('\n') + 1) + 1;
  // Only the text before the line's first comma is replaced, so the number of fields stays the
  // same and the message must point to field 1.
  text.replace(line_3, text.find(',', line_3) - line_3, "abc");
  write_text(spoiled, text);
  // This file exists, so the two rows that use it test the refusal of its kind, not of a missing
  // file.
  write_text("notes.txt", "no session\n");

  // One refused command: its arguments, its exit code and a part of the error text. Code 2 marks a
  // command line that cannot be understood, code 1 a proper command that fails on its files.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // The rows about options name the good session, so the option alone can cause the refusal. The
  // spoiled session comes second after a good one: one bad file refuses the whole pool.
  const std::vector<Case> cases = {
      {{}, 2, "Usage: vemora_cli COMMAND"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"train", "--groups", "FMG"}, 2, "name at least one SESSION"},
      {{"train", first_stamp}, 2, "--groups is required"},
      {{"train", first_stamp, "--groups", "FMG,ELBOW"}, 2, "unknown channel group 'ELBOW'"},
      {{"train", first_stamp, "--groups", ""}, 2, "unknown channel group ''"},
      {{"train", first_stamp, "--groups", "FMG", "--colour"}, 2, "unknown option '--colour'"},
      {{"evaluate", first_stamp, "--folds", "1"}, 2, "--folds takes a whole number of at least 2"},
      {{"predict", "model.sav"}, 2, "name the MODEL file and one SESSION"},
      {{"info"}, 2, "name one FILE"},
      {{"train", "2026_01_01_0000_raw_closed.csv", "--groups", "FMG"},
       1,
       "2026_01_01_0000_raw_closed.csv: the file is missing"},
      {{"train", "2026_01_01_0000_", "--groups", "FMG"},
       1,
       "no raw file of the session 2026_01_01_0000_"},
      {{"train", "notes.txt", "--groups", "FMG"}, 1, "notes.txt: not a raw recording"},
      {{"train", first_stamp, spoiled_stamp, "--groups", "FMG"},
       1,
       "2026_12_19_1200_raw_flexion.csv line 3: field 1 (FSR_1) is not a number"},
      {{"predict", "missing.sav", first_stamp}, 1, "missing.sav"},
      {{"info", "notes.txt"}, 1, "notes.txt: not a file of a saved session"},
  };
  for (const Case& c : cases) {
    const CliRun result = run(c.args);
    // The arguments are added to each failure message, since the rows share the same checks and
    // have no names.
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.code, c.code) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
    // Usage errors within a known command must point to --help; the bare call and the unknown
    // command are left out. The test for empty arguments has to come before args[0], which the
    // first row does not have.
    if (c.code == 2 && !c.args.empty() && c.args[0] != "frobnicate") {
      EXPECT_NE(result.err.find("--help"), std::string::npos) << shown;
    }
  }
  // Several rows would have written to this default name had they gone on to train.
  EXPECT_FALSE(std::filesystem::exists(model_file_name(first_stamp)));
}

TEST_F(CliTrainTest, EveryCommandExplainsItself) {
  // The loop variable is a std::string, not a const char*, so that it can be joined to the usage
  // text with +.
  for (const std::string command : {"train", "evaluate", "predict", "info"}) {
    const CliRun result = run({command, "--help"});
    EXPECT_EQ(result.code, 0) << command;
    EXPECT_TRUE(result.out.starts_with("Usage: vemora_cli " + command)) << result.out;
    // Help that was asked for is a result: it goes to standard output with code 0 and leaves the
    // error stream empty.
    EXPECT_TRUE(result.err.empty()) << result.err;
  }
  const CliRun overview = run({"--help"});
  EXPECT_EQ(overview.code, 0);
  EXPECT_NE(overview.out.find("evaluate"), std::string::npos);
}

}  // namespace
}  // namespace vemora
