/*
 * Saves in-memory sessions into temporary directories and checks the resulting files, the returned
 * outcome and the console lines against one another. A snapshot's flags and contents decide which
 * groups are written: raw recordings, RMS tables, classifier input, model, testing log and link
 * report. A fixed clock makes the stamp in the file names predictable, and some tests read the
 * result back through read_saved_session. The failure tests bring about name clashes, refused
 * names, failed writes and failed directory syncs, and check that the other files are still saved.
 * Tests that save several times take a fresh directory where they need one, because a stamp
 * already present sends a save into a subfolder.
 */
#include "core/session/save_session.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/session/saved_session.h"
#include "file_size_limit.h"
#include "session_test_files.h"

namespace vemora {
namespace {

using testing::fields_of;
using testing::lines_of;
using testing::parse_double;
using testing::read_file;
using testing::same_double;
using testing::TemporaryDirectory;
using testing::text_model;

using Table = std::vector<std::vector<double>>;

// `count` rows as the armband gives them: FSR volts from bytes, IMU floats widened to
// doubles (a NaN and a negative zero among them), wall-clock times with fractions.
SampleRows recording(std::size_t count, double start_time) {
  // The sensor values follow from the row and column alone, so two recordings of equal length
  // differ just in their times, which start_time sets.
  SampleRows rows(count);
  for (std::size_t r = 0; r < count; ++r) {
    // The remainder keeps the value within a byte: row 6, column 7 gives 42 + 217 = 259, so 3, and
    // then 3 * 3.3 / 255 volts.
    for (std::size_t c = 0; c < fsr_count; ++c)
      rows[r][c] = double((r * 7 + c * 31) % 256) * 3.3 / 255;
    for (std::size_t c = 0; c < imu_count; ++c) {
      // The sum is done in float and widened afterwards, so the doubles carry long tails: row 0,
      // column 0 becomes 0.10000000149011612, not 0.1. A writer that rounded to a few digits would
      // fail the exact comparison.
      rows[r][fsr_count + c] = static_cast<double>(static_cast<float>(r + 1) * 0.1f - float(c));
    }
    rows[r][t_column] = start_time + static_cast<double>(r) * 0.0083;
  }
  // Row 1 exists from two rows on, so a recording of a single row has neither special value. Both
  // land in IMU columns, which begin after the FSR ones.
  if (count > 1) {
    rows[1][9] = std::numeric_limits<double>::quiet_NaN();
    rows[1][10] = -0.0;
  }
  return rows;
}

// Copies the fixed-width rows into resizable ones, so that a test can append a class column before
// it compares.
Table as_table(const SampleRows& rows) {
  Table table;
  for (const auto& row : rows) table.emplace_back(row.begin(), row.end());
  return table;
}

// Bit for bit, NaNs alike (a recording holds one).
bool same_recording(const SampleRows& a, const SampleRows& b) {
  // Lengths are compared first, since the loop below indexes both recordings by the row count of
  // the first.
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    for (std::size_t c = 0; c < column_count; ++c) {
      if (!same_double(a[r][c], b[r][c])) return false;
    }
  }
  return true;
}

// The class follows the 21 sample columns and so has index 21, the number the RMS check passes as
// its whole column.
ColumnList names_with_class() {
  ColumnList names = header;
  names.push_back("class");
  return names;
}

// The testing log names its columns by position, so count = 3 gives "0", "1", "2".
ColumnList positions(std::size_t count) {
  ColumnList names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(std::to_string(i));
  return names;
}

// The file holds exactly `names` and `rows`; the values read back bit for bit, and the
// column `whole` (if any) is spelt without a decimal point.
void expect_csv(const std::string& text, const ColumnList& names, const Table& rows,
                std::optional<std::size_t> whole = std::nullopt) {
  const auto lines = lines_of(text);
  // A failed ASSERT leaves this helper but not the calling test. It has to stop here, because the
  // loop indexes lines by row number.
  ASSERT_EQ(lines.size(), rows.size() + 1);
  EXPECT_EQ(lines[0], fmt::format("{}", fmt::join(names, ",")));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto fields = fields_of(lines[r + 1]);
    ASSERT_EQ(fields.size(), rows[r].size()) << "row " << r;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      EXPECT_TRUE(same_double(parse_double(fields[c]), rows[r][c]))
          << "row " << r << " column " << c << ": " << fields[c];
      // An empty optional equals no column index, so without a whole column this check is skipped.
      // For the class column "1" passes, while "1.0" fails on its point although it reads back as
      // the same number.
      if (whole == c) {
        EXPECT_EQ(fields[c].find_first_not_of("-0123456789"), std::string::npos) << fields[c];
      }
    }
  }
}

// Two gestures recorded ("fist" twice), trained on FMG and gravity (k = 11), tested.
SessionSnapshot full_session() {
  // Saved with all three flags set, this gives seven files: two raw, two RMS, the classifier
  // input, the model and the testing log. Several tests count on that number and on the order of
  // these groups.
  SessionSnapshot session;
  session.recording_first = session.model_trained = session.tested = true;
  session.raw["fist"] = recording(3, 1700000000.0);
  session.raw["open hand"] = recording(2, 1700000010.0);
  const auto second_take = recording(2, 1700000020.0);
  // The second take is appended under the same key, so "fist" has 3 + 2 = 5 rows and its time
  // jumps by about 20 seconds after the third.
  session.raw["fist"].insert(session.raw["fist"].end(), second_take.begin(), second_take.end());

  // One class number per row of values; the table writer refuses a table where the two counts
  // differ.
  session.cut_rms["fist"] = {recording(2, 0.5), {1, 1}};
  session.cut_rms["open hand"] = {recording(1, 0.25), {2}};

  session.svm_data.columns = chosen_columns({true, true, false, false, false});
  // The values lie row after row in one flat list: 33 values over 11 columns make three rows.
  for (int i = 0; i < 3 * 11; ++i) session.svm_data.values.push_back(0.1 * i);

  session.chosen_k = 11;
  // Each row is 11 features, the class and the time, 13 values in all. The classes run 1, 2, 1.
  for (int w = 0; w < 3; ++w) {
    TestingRow row;
    for (int i = 0; i < 11; ++i) row.push_back(1.0 / (i + w + 1));
    row.push_back(w % 2 + 1);
    row.push_back(1700000100.0 + 0.4166 * w);
    session.testing_data.push_back(row);
  }
  session.model_text = text_model;
  return session;
}

// Gives each test an empty directory, a console capture and a clock that stands still. Two saves
// within one test therefore carry the same stamp unless the test replaces the clock.
class SaveSession : public ::testing::Test {
 protected:
  SaveOutcome save(const SessionSnapshot& session) {
    return save_session(session, dir.path(), clock);
  }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
  std::string file(const std::string& name) const { return read_file(dir.path() / name); }

  std::chrono::system_clock::time_point now = testing::local_time(2024, 3, 5, 9, 7, 30);
  // The clock reads the member when it is called, so it depends on the fixture object and not on a
  // copy of the time.
  SessionClock clock = [this] { return now; };
  TemporaryDirectory dir;
  console::Capture console;
};

// The stamp that 09:07:30 gives: minutes are the finest part, so the seconds drop out. As a plain
// character pointer it needs a std::string on one side before it can be joined with +.
constexpr const char* S = "2024_03_05_0907_";
// The model is the one file with the stamp after its prefix; the other names begin with it.
const std::string model_name = std::string("trained_svm_model_") + S + ".sav";

TEST_F(SaveSession, WritesTheGroupsInOrderWithTheirLines) {
  const auto outcome = save(full_session());

  const std::vector<std::string> expected = {
      path(S + std::string("raw_fist.csv")),  path(S + std::string("raw_open hand.csv")),
      path(S + std::string("rms_fist.csv")),  path(S + std::string("rms_open hand.csv")),
      path(S + std::string("svm_input.csv")), path(model_name),
      path(S + std::string("testing.csv"))};
  EXPECT_EQ(outcome.written, expected);
  EXPECT_TRUE(outcome.failed.empty());
  // The outcome holds full paths while the directory gives bare names, so the paths are cut down
  // before the comparison.
  std::set<std::string> on_disk;
  for (const auto& each : expected) on_disk.insert(std::filesystem::path(each).filename());
  EXPECT_EQ(dir.names(), on_disk);  // and no temporary file left
  // Lines are per group and not per file: two raw files share one "Raw data saved".
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Raw data saved", "RMS data saved", "Svm_data saved",
                                      "Model dumped to " + model_name, "Testing Data saved"}));
}

TEST_F(SaveSession, FilesHoldTheSnapshotExactly) {
  const auto session = full_session();
  save(session);

  // A gesture recorded twice: one file, both recordings in recording order.
  expect_csv(file(S + std::string("raw_fist.csv")), header, as_table(session.raw.at("fist")));
  expect_csv(file(S + std::string("raw_open hand.csv")), header,
             as_table(session.raw.at("open hand")));

  // The class is kept apart from the values in memory but is the last column in the file, so it is
  // joined on here to build the expected rows.
  const auto& fist = session.cut_rms.at("fist");
  Table rms = as_table(fist.values);
  for (std::size_t i = 0; i < rms.size(); ++i) rms[i].push_back(fist.classes[i]);
  expect_csv(file(S + std::string("rms_fist.csv")), names_with_class(), rms, 21);

  Table svm;
  for (std::size_t i = 0; i < session.svm_data.rows(); ++i) {
    const auto row = session.svm_data.row(i);
    svm.emplace_back(row.begin(), row.end());
  }
  expect_csv(file(S + std::string("svm_input.csv")), session.svm_data.columns, svm);

  // Position 11 is the class, right after features 0 to 10, and position 12 is the time.
  expect_csv(file(S + std::string("testing.csv")), positions(13),
             Table(session.testing_data.begin(), session.testing_data.end()), 11);
  EXPECT_EQ(lines_of(file(S + std::string("testing.csv")))[0], "0,1,2,3,4,5,6,7,8,9,10,11,12");

  EXPECT_EQ(file(model_name), "fitted classifier\n");
}

// The stamp is taken once, when the save begins: a save that runs into the next minute
// keeps its files together, and Open Session finds them all from any one of them.
TEST_F(SaveSession, AllFilesTakeTheStampOfTheSavesStart) {
  int calls = 0;
  // The first call gives 09:07:59 and later ones 09:08:59. A save that asked for the time again
  // would put some of its files under 0908.
  clock = [&] {
    ++calls;
    return testing::local_time(2024, 3, 5, 9, calls <= 1 ? 7 : 8, 59);
  };
  const auto session = full_session();
  const auto outcome = save(session);
  ASSERT_EQ(outcome.written.size(), 7u);
  EXPECT_EQ(outcome.written[1], path("2024_03_05_0907_raw_open hand.csv"));
  EXPECT_EQ(outcome.written[2], path("2024_03_05_0907_rms_fist.csv"));
  EXPECT_EQ(outcome.written[5], path("trained_svm_model_2024_03_05_0907_.sav"));
  EXPECT_EQ(calls, 1);

  // Opened through the second gesture's file, yet "fist" has to be found as well, which works
  // because both names share one stamp.
  const SavedSession reopened = read_saved_session(outcome.written[1]);
  EXPECT_EQ(reopened.raw.keys(), (std::vector<std::string>{"fist", "open hand"}));
  EXPECT_TRUE(same_recording(reopened.raw.at("fist"), session.raw.at("fist")));
}

TEST_F(SaveSession, FlagsChooseTheGroups) {
  const struct {
    const char* name;
    bool recording_first, model_trained, tested;
    std::size_t files;
    std::vector<std::string> lines;
  } cases[] = {
      {"no flag", false, false, false, 0, {nothing_to_save_line}},
      {"recorded only", true, false, false, 2, {"Raw data saved"}},
      {"tested only", false, false, true, 1, {"Testing Data saved"}},
  };
  // The snapshot is full in each case, so the flags alone decide. With just the recording flag two
  // raw files appear and no RMS or classifier input, since those go with the trained model.
  for (const auto& each : cases) {
    // In a shared directory the second saving case would meet the first one's stamp and go into a
    // subfolder.
    TemporaryDirectory fresh;
    console.clear();
    auto session = full_session();
    session.recording_first = each.recording_first;
    session.model_trained = each.model_trained;
    session.tested = each.tested;
    const auto outcome = save_session(session, fresh.path(), clock);
    EXPECT_EQ(outcome.written.size(), each.files) << each.name;
    EXPECT_EQ(fresh.names().size(), each.files) << each.name;
    EXPECT_EQ(console.lines(), each.lines) << each.name;
  }
}

TEST_F(SaveSession, AGestureWithoutWindowsGivesTheColumnNamesAlone) {
  SessionSnapshot session;
  session.model_trained = true;
  // An empty table still gets its file, so the gesture is not lost from the saved session.
  session.cut_rms["rest"] = {};
  session.model_text = text_model;
  save(session);
  EXPECT_EQ(file(S + std::string("rms_rest.csv")),
            "FSR_1,FSR_2,FSR_3,FSR_4,FSR_5,FSR_6,FSR_7,FSR_8,GRAVITY_X,GRAVITY_Y,GRAVITY_Z,"
            "ANGULAR_VELOCITY_X,ANGULAR_VELOCITY_Y,ANGULAR_VELOCITY_Z,LINEAR_ACCELERATION_X,"
            "LINEAR_ACCELERATION_Y,LINEAR_ACCELERATION_Z,EULER_ANGLE_X,EULER_ANGLE_Y,"
            "EULER_ANGLE_Z,t,class\n");
}

// A save whose stamp an earlier one carries goes whole into a folder of its own: nothing
// of the earlier save is replaced, and each save opens again whole, never mixed.
TEST_F(SaveSession, ASecondSaveInTheSameMinuteGoesIntoAFolderOfItsOwn) {
  testing::write_file(dir.path() / "2024_03_05_0906_raw_other.csv", "an earlier minute\n");
  auto first = full_session();
  // This gesture is in the first save alone, so it would show up in a later save's reopened
  // session if the two were mixed.
  first.raw["only in the first"] = recording(4, 1700000030.0);
  ASSERT_TRUE(save(first).failed.empty());
  EXPECT_EQ(console.lines().front(), "Raw data saved") << "another minute's file is no obstacle";
  // Keeps the text of all files now present, the earlier minute's included, to prove at the end
  // that none changed.
  std::map<std::string, std::string> first_files;
  for (const auto& name : dir.names()) first_files[name] = file(name);

  // The number in the folder name counts up from 2. The two later saves keep 1 and 2 rows of
  // "fist", so the row count tells which save was read back.
  for (const auto& [folder_name, fist_rows] : std::vector<std::pair<std::string, std::size_t>>{
           {S + std::string("save_2"), 1}, {S + std::string("save_3"), 2}}) {
    console.clear();
    auto later = full_session();
    later.raw["fist"].resize(fist_rows);
    // The tested flag stays set, so the log is still written, with its header as the one line
    // checked below.
    later.testing_data.clear();
    const auto outcome = save(later);

    const std::filesystem::path folder = dir.path() / folder_name;
    const std::vector<std::string> lines = console.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Files stamped " + std::string(S) + " are in " + dir.path().string() +
                                 " already: this save goes into the folder " + folder.string());
    // Index 4 because the folder notice comes first, then the raw, RMS and classifier input lines.
    // The model's name is given relative to the directory the save was asked for.
    EXPECT_EQ(lines[4], "Model dumped to " + folder_name + "/" + model_name);
    ASSERT_EQ(outcome.written.size(), 7u) << folder_name;
    for (const auto& written : outcome.written) {
      EXPECT_EQ(std::filesystem::path(written).parent_path(), folder) << written;
    }
    const SavedSession reopened = read_saved_session(folder / (S + std::string("raw_fist.csv")));
    EXPECT_EQ(reopened.raw.keys(), (std::vector<std::string>{"fist", "open hand"}));
    EXPECT_EQ(reopened.raw.at("fist").size(), fist_rows);
    EXPECT_EQ(lines_of(read_file(folder / (S + std::string("testing.csv")))).size(), 1u);
  }

  // The later saves added just their two folders at the top level.
  EXPECT_EQ(dir.names().size(), first_files.size() + 2);
  for (const auto& [name, text] : first_files) EXPECT_EQ(file(name), text) << name << " changed";
  const SavedSession reopened = read_saved_session(dir.path() / (S + std::string("raw_fist.csv")));
  EXPECT_EQ(reopened.raw.keys(),
            (std::vector<std::string>{"fist", "open hand", "only in the first"}));
  EXPECT_TRUE(same_recording(reopened.raw.at("fist"), first.raw.at("fist")));
}

// A name that another program takes while the save writes (here: while the model is
// written) is left as it is; the file goes into a folder of its own, and a line says where.
TEST_F(SaveSession, ANameTakenMeanwhileIsNeverReplaced) {
  SessionSnapshot session;
  session.model_trained = true;
  // The save asks for the model text after it has looked for files with its stamp, so a file made
  // inside this callback appears too late for that first look. The clash can then be noticed only
  // when the finished file takes its name.
  session.model_text = [this](const std::string&) {
    // Plants the other file once; a further call would leave it as it is.
    if (!std::filesystem::exists(dir.path() / model_name)) {
      testing::write_file(dir.path() / model_name, "another program's model\n");
    }
    return text_model();
  };
  const auto outcome = save(session);

  const std::string folder_name = S + std::string("save_2");
  const auto moved = dir.path() / folder_name / model_name;
  EXPECT_EQ(file(model_name), "another program's model\n");
  EXPECT_EQ(read_file(moved), "fitted classifier\n");
  EXPECT_EQ(outcome.written, std::vector<std::string>{moved.string()});
  // The notice about the new place comes before the group's own line, and the folder is save_2 as
  // for a clash found at the start.
  EXPECT_EQ(
      console.lines(),
      (std::vector<std::string>{
          path(model_name) + " was taken meanwhile by another file: saved as " + moved.string(),
          "Model dumped to " + folder_name + "/" + model_name}));
}

// What a save writes is what exists: a model without its training's tables (a loaded
// one) is written alone; a test stopped before its first window still writes its log's
// header; a stream's link figures are written even when nothing else is.
TEST_F(SaveSession, OnlyWhatExistsIsWrittenAndAnnounced) {
  SessionSnapshot loaded_model;
  loaded_model.model_trained = true;
  loaded_model.model_text = text_model;
  // Columns without values mean that no training table exists, so no svm_input.csv is expected
  // although the model flag is set.
  loaded_model.svm_data.columns = header_fsr;

  SessionSnapshot test_stopped_early;
  test_stopped_early.tested = true;
  // With no rows to take a width from, the header follows from k: 8 features, a class and a time
  // give columns 0 to 9.
  test_stopped_early.chosen_k = 8;

  SessionSnapshot only_a_stream;
  // No flag is set here; the entry in the list is enough to have the link report written.
  only_a_stream.link_reports.push_back({StreamLink::Kind::recording, "fist", {}});

  const struct {
    const char* name;
    SessionSnapshot session;
    std::map<std::string, std::string> files;
    std::vector<std::string> lines;
  } cases[] = {
      {"loaded model",
       loaded_model,
       {{model_name, "fitted classifier\n"}},
       {"Model dumped to " + model_name}},
      {"test stopped early",
       test_stopped_early,
       {{S + std::string("testing.csv"), "0,1,2,3,4,5,6,7,8,9\n"}},
       {"Testing Data saved"}},
      {"a stream alone",
       only_a_stream,
       {{S + std::string("link_report.csv"),
         "stream,gesture,frames,bytes_dropped,stalls,longest_stall_s,outages,longest_outage_s\n"
         "recording,fist,0,0,0,0.0,0,0.0\n"}},
       {"Link report saved"}},
  };
  for (const auto& each : cases) {
    TemporaryDirectory fresh;
    console.clear();
    save_session(each.session, fresh.path(), clock);
    std::map<std::string, std::string> files;
    for (const auto& name : fresh.names()) files[name] = read_file(fresh.path() / name);
    // Comparing the whole map of names and texts also catches a file that should not be there.
    EXPECT_EQ(files, each.files) << each.name;
    EXPECT_EQ(console.lines(), each.lines) << each.name;
  }
}

// One row per stream in the order they ran; a gesture name that holds a comma or a quote
// stays one field. No stream, no file.
TEST_F(SaveSession, TheLinkReportHasARowPerStream) {
  auto session = full_session();
  LinkFigures damaged;
  damaged.frames = 1441;
  damaged.bytes_dropped = 88;
  damaged.stalls = 2;
  damaged.longest_stall_seconds = 0.7;
  damaged.outages = 1;
  damaged.longest_outage_seconds = 2.25;
  LinkFigures clean;
  clean.frames = 880;
  // The first name has both a comma and quotes, so the field is quoted and its inner quotes are
  // doubled. A testing stream has no gesture and leaves that field empty between two commas.
  session.link_reports = {{StreamLink::Kind::recording, "open, \"wide\"", damaged},
                          {StreamLink::Kind::recording, "fist", clean},
                          {StreamLink::Kind::testing, "", clean}};
  const auto outcome = save(session);
  EXPECT_EQ(outcome.written.back(), path(S + std::string("link_report.csv")));
  EXPECT_EQ(console.lines().back(), "Link report saved");
  EXPECT_EQ(file(S + std::string("link_report.csv")),
            "stream,gesture,frames,bytes_dropped,stalls,longest_stall_s,outages,longest_outage_s\n"
            "recording,\"open, \"\"wide\"\"\",1441,88,2,0.7,1,2.25\n"
            "recording,fist,880,0,0,0.0,0,0.0\n"
            "testing,,880,0,0,0.0,0,0.0\n");

  session.link_reports.clear();
  // A fresh directory is needed, since the first one still holds the link report of the save
  // above.
  TemporaryDirectory fresh;
  save_session(session, fresh.path(), clock);
  EXPECT_FALSE(fresh.names().contains(S + std::string("link_report.csv")));
}

TEST_F(SaveSession, AnUnwritableDirectoryGivesALinePerFile) {
  // A regular file stands where the directory should be, so creating anything below it fails with
  // "Not a directory", whatever the user's rights.
  testing::write_file(dir.path() / "plain", "a regular file\n");
  const auto target = dir.path() / "plain";
  SaveOutcome outcome;
  EXPECT_NO_THROW(outcome = save_session(full_session(), target, clock));
  EXPECT_TRUE(outcome.written.empty());
  ASSERT_EQ(outcome.failed.size(), 7u);
  const auto lines = console.lines();
  // Seven failures give seven lines and no "saved" line, because each group has lost at least one
  // file.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Could not save " + (target / S).string() +
                          "raw_fist.csv: cannot create a temporary file: Not a directory");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "Could not save " + outcome.failed[i] +
                            ": cannot create a temporary file: Not a directory");
  }
}

TEST_F(SaveSession, AFailedFileStopsOnlyItselfAndItsGroupLine) {
  auto session = full_session();
  // The failure comes from building the model's text, not from the disk, and has to be handled
  // like one: reported with the exception's own message.
  session.model_text = [](const std::string&) -> std::string {
    throw std::runtime_error("the classifier could not be serialised");
  };
  // Raises the number of files to eight. This one and the model fail, which leaves six written.
  session.cut_rms["a/b"] = {recording(1, 0.75), {3}};

  const auto outcome = save(session);

  EXPECT_EQ(outcome.failed,
            (std::vector<std::string>{path(S + std::string("rms_a/b.csv")), path(model_name)}));
  EXPECT_EQ(outcome.written.size(), 6u);
  // "RMS data saved" is missing although two RMS files were written: a group's line stands for all
  // its files.
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "Raw data saved",
                "Could not save " + path(S + std::string("rms_a/b.csv")) +
                    ": the gesture name holds a path separator or a NUL, which a file name cannot",
                "Svm_data saved",
                "Could not save " + path(model_name) + ": the classifier could not be serialised",
                "Testing Data saved"}));
  EXPECT_FALSE(dir.names().contains(model_name));
  // Files are built under a temporary name first, so a failed one must not leave that name behind.
  for (const auto& name : dir.names()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

// A file is only reported saved once its name is durable: a failed directory sync fails
// the file and keeps its group's line back, as any other failure does.
TEST_F(SaveSession, AFileWhoseNameCannotBeMadeDurableIsNotReportedSaved) {
  const std::string doomed = path(S + std::string("raw_open hand.csv"));
  std::vector<std::string> synced;
  const DirectorySync sync = [&](const std::filesystem::path& directory) {
    synced.push_back(directory.string());
    // Syncs come in writing order, so the second belongs to the raw file of "open hand". Counting
    // on to seven shows that the files after the failure are still written and synced.
    if (synced.size() == 2) throw FileError("cannot make the name durable: Input/output error");
  };

  const auto outcome = save_session(full_session(), dir.path(), clock, sync);

  EXPECT_EQ(synced, std::vector<std::string>(7, dir.path().string())) << "one sync per file";
  EXPECT_EQ(outcome.failed, std::vector<std::string>{doomed});
  EXPECT_EQ(outcome.written.size(), 6u);
  // One raw file did succeed, but the raw group's line is held back for the other.
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "Could not save " + doomed + ": cannot make the name durable: Input/output error",
                "RMS data saved", "Svm_data saved", "Model dumped to " + model_name,
                "Testing Data saved"}));
}

TEST_F(SaveSession, WithoutAModelTheModelFileFails) {
  SessionSnapshot session;
  // The flag promises a model while model_text is left unset, so the save has to report this and
  // not call an empty function.
  session.model_trained = true;
  save(session);
  EXPECT_EQ(console.lines().back(),
            "Could not save " + path(model_name) + ": there is no fitted classifier to write");
  EXPECT_FALSE(dir.names().contains(model_name));
}

TEST_F(SaveSession, AWriteFailureMidFileLeavesNoHalfFile) {
  SessionSnapshot session;
  session.recording_first = true;
  // 5000 rows of 21 values need far more than 64 KiB, whereas the single row of "short" fits
  // easily. One save thus has a file that fails partway and, after it, one that succeeds.
  session.raw["long"] = recording(5000, 1700000000.0);
  session.raw["short"] = recording(1, 1700000100.0);
  {
    // The limit holds for the whole process, so it is confined to this block and lifted before the
    // results are checked.
    testing::FileSizeLimit limit(64 * 1024);
    save(session);
  }
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Could not save " + path(S + std::string("raw_long.csv")) +
                                      ": cannot write: File too large"}));
  // Neither the cut-off file nor its temporary one may remain, and the short recording is kept
  // although it came after the failure.
  EXPECT_EQ(dir.names(), std::set<std::string>{S + std::string("raw_short.csv")});
}

TEST_F(SaveSession, GestureNamesWithAPathSeparatorAreRefused) {
  SessionSnapshot session;
  session.recording_first = true;
  // "/" is what gets a name refused. ".." and the empty name are harmless once they stand between
  // "raw_" and ".csv", giving "raw_...csv" and "raw_.csv".
  for (const char* name : {"a/b", "fist", "..", "", "../escape"})
    session.raw[name] = recording(1, 1.0);
  // Where "a/b" would land if its name were taken as a path. It carries the stamp, so the
  // save goes into a folder of its own.
  const auto folder = dir.path() / (S + std::string("save_2"));
  // With this directory present, "raw_a/b.csv" would be a path that can be written, so the refusal
  // must come from the check of the name and not from a missing directory.
  std::filesystem::create_directory(dir.path() / (S + std::string("raw_a")));

  const auto outcome = save(session);

  const std::string reason =
      ": the gesture name holds a path separator or a NUL, which a file name cannot";
  const auto in_folder = [&](const std::string& name) { return (folder / name).string(); };
  // The refusals come in the order the gestures were added, "a/b" before "../escape"; sorting
  // would turn them round. No "Raw data saved" follows, since two files of the group failed.
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "Files stamped " + std::string(S) + " are in " + dir.path().string() +
                    " already: this save goes into the folder " + folder.string(),
                "Could not save " + in_folder(S + std::string("raw_a/b.csv")) + reason,
                "Could not save " + in_folder(S + std::string("raw_../escape.csv")) + reason}));
  // A file that escaped the folder would appear here, next to the two directories.
  EXPECT_EQ(dir.names(),
            (std::set<std::string>{S + std::string("raw_a"), S + std::string("save_2")}));
  std::set<std::string> in_the_folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    in_the_folder.insert(entry.path().filename().string());
  }
  EXPECT_EQ(in_the_folder,
            (std::set<std::string>{S + std::string("raw_fist.csv"), S + std::string("raw_...csv"),
                                   S + std::string("raw_.csv")}));
  // Still empty, so "a/b" was not taken as a path here either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / (S + std::string("raw_a"))));
  EXPECT_EQ(outcome.written.size(), 3u);
}

TEST_F(SaveSession, TheWorkingDirectoryIsTheDefault) {
  // The working directory belongs to the whole process, so it is remembered and put back before
  // the checks, and later tests do not start inside a directory that is removed.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  SessionSnapshot session;
  session.model_trained = true;
  session.model_text = text_model;
  const auto outcome = save_session(session, {}, clock);
  std::filesystem::current_path(previous);

  // An empty directory adds no prefix: the outcome holds the bare file name, relative to the
  // working directory at the time of the save.
  EXPECT_EQ(outcome.written, std::vector<std::string>{model_name});
  EXPECT_EQ(console.lines().back(), "Model dumped to " + model_name);
  EXPECT_EQ(file(model_name), "fitted classifier\n");
}

}  // namespace
}  // namespace vemora
