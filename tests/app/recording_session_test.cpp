// Recording, driven by clicks against the armband simulator over a real pseudo-terminal:
// the first-recording rule, the recording time, what each gesture's rows hold, and the
// faults (a bad time, the armband gone, the window closed) with nothing recorded lost.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/armband/frame.h"
#include "indicator_style.h"
#include "session_fixture.h"
#include "sim/frame_synthesizer.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::session_frames_per_second;
using testing::SessionTest;

class RecordingTest : public SessionTest {
 protected:
  // Connected and calibrated, on the Record tab, with the simulator at 50 frames a second.
  void start_session(sim::SimulatorOptions options = {}) { start_calibrated_session(options); }

  // The window is usable again: the white logo, Start recording and the field open.
  void expect_ready_for_a_new_recording() {
    EXPECT_EQ(shown_picture_color(), QColor(Qt::white));
    EXPECT_TRUE(window->tabRecord->isEnabled());
    EXPECT_TRUE(window->pushButtonStartRecording->isEnabled());
    EXPECT_EQ(window->pushButtonStartRecording->text(), "Start recording");
    EXPECT_TRUE(window->pushButtonResetData->isEnabled());
    EXPECT_TRUE(window->recordingLineEdit->isEnabled());
    EXPECT_EQ(window->threadpool.activeThreadCount(), 0);
  }

  // The rows of the one raw file saved for `gesture` in the working directory, each
  // field read back as a double (the header line is left out).
  static std::vector<std::vector<double>> saved_raw_rows(const std::string& gesture) {
    const QStringList files =
        QDir().entryList({QString::fromStdString("*raw_" + gesture + ".csv")}, QDir::Files);
    EXPECT_EQ(files.size(), 1);
    std::vector<std::vector<double>> rows;
    if (files.size() != 1) return rows;
    std::ifstream in(files.front().toStdString());
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::vector<double> row;
      std::stringstream fields(line);
      std::string field;
      while (std::getline(fields, field, ',')) row.push_back(std::strtod(field.c_str(), nullptr));
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

// One press after another in one session: what each asks of the ticked gestures.
TEST_F(RecordingTest, FirstRecordingNeedsTwoGesturesAndLaterOnesOne) {
  start_session();
  struct Press {
    std::vector<std::string> ticked;
    std::string console_line;              // empty: recorded
    std::vector<std::string> store_after;  // the gestures in raw, in order
  };
  // A first recording takes its gestures in list order; a gesture recorded later for the
  // first time goes last.
  const std::vector<std::string> first_two = in_list_order({"closed", "extension"});
  std::vector<std::string> all_three = first_two;
  all_three.push_back("flexion");
  const Press presses[] = {
      {{}, "Please select more than one gesture", {}},
      {{"extension"}, "Please select more than one gesture", {}},
      {{"extension", "closed"}, "", first_two},
      {{}, "Please select at least one gesture", first_two},
      {{"flexion"}, "", all_three},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(press.console_line.empty() ? "recorded" : press.console_line);
    // The simulator logs the last end of transmission a moment after the job sent it:
    // wait until every start has its end before taking the snapshot.
    wait_for([&] {
      const std::string sent = simulator->received_commands();
      return std::count(sent.begin(), sent.end(), '2') == std::count(sent.begin(), sent.end(), '3');
    });
    const std::string commands_before = simulator->received_commands();
    const std::vector<std::string> ticked_in_order = in_list_order(press.ticked);
    clear_console();
    record(press.ticked);
    if (!press.console_line.empty()) {
      EXPECT_EQ(console_lines(), std::vector<std::string>{press.console_line});
      EXPECT_EQ(commands_received(commands_before), commands_before);
    } else {
      EXPECT_EQ(console_count("Transmission started..."), press.ticked.size());
      EXPECT_TRUE(recording_first());
    }
    {
      std::lock_guard lock(window->session_mutex_);
      EXPECT_EQ(window->selected_gestures, ticked_in_order) << "replaced on every press";
    }
    const auto entries = recorded();
    ASSERT_EQ(entries.size(), press.store_after.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].first, press.store_after[i]);
      EXPECT_GT(entries[i].second, 0u);
    }
  }
  EXPECT_FALSE(console_has("Please select more than one gesture"));
}

// A gesture recorded again keeps its place and gains the new rows after its old ones.
TEST_F(RecordingTest, RecordingAGestureAgainAppendsItsRows) {
  start_session();
  record({"closed", "extension"});
  const SampleRows before = rows_of("extension");
  ASSERT_FALSE(before.empty());

  const auto order_before = recorded();
  record({"extension"});
  const auto entries = recorded();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, order_before[0].first);
  EXPECT_EQ(entries[1].first, order_before[1].first);
  const SampleRows after = rows_of("extension");
  ASSERT_GT(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  const std::size_t t = column_count - 1;
  EXPECT_GT(after[before.size()][t], before.back()[t]) << "new rows come after the old";
}

// A time that is not a whole number of seconds from 1 to 300 (zero and negative times
// would start and stop the armband for empty entries; a day-long one could only be ended
// by closing the window): one line, nothing recorded, nothing changed, and the armband
// never told to start.
TEST_F(RecordingTest, ATimeThatIsNotAWholeNumberInRangeRecordsNothing) {
  start_session();
  window->progressBarRecording->setValue(17);
  for (const char* text : {"abc", "1.5", "", "5 s", "99999999999", "0", "-3", "301", "100000"}) {
    SCOPED_TRACE(text);
    clear_console();
    record({"closed", "extension"}, text);
    EXPECT_EQ(console_lines(),
              std::vector<std::string>{"Recording time must be a whole number of seconds from 1 "
                                       "to 300: '" +
                                       std::string(text) + "'"});
    EXPECT_EQ(commands_received("05"), "05");
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(recording_first());
    EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());
    EXPECT_EQ(window->progressBarRecording->value(), 17);
    expect_ready_for_a_new_recording();
  }
}

// The time is read at the start of each gesture: a bad value met later stops the
// recording and keeps the gestures already stored.
TEST_F(RecordingTest, ABadTimeAtALaterGestureKeepsTheEarlierOnes) {
  start_session();
  tick_only({"closed", "extension", "flexion"});
  set_recording_time("1");
  click(window->pushButtonStartRecording);
  ASSERT_TRUE(wait_for([&] { return console_has("Transmission started..."); }));
  set_recording_time("abc");
  ASSERT_TRUE(wait_for_jobs());

  EXPECT_TRUE(console_has("Recording time must be a whole number of seconds from 1 to 300: 'abc'"));
  EXPECT_EQ(commands_received("0523"), "0523");
  const auto entries = recorded();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, in_list_order({"closed", "extension", "flexion"})[0]);
  EXPECT_GT(entries[0].second, 0u);
  EXPECT_FALSE(recording_first()) << "an unfinished first recording is not one";
  EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());
  expect_ready_for_a_new_recording();
}

// The picture of the gesture being recorded shows while its rows come in; the progress
// bar climbs from 0 within each gesture and shows 100 at the end.
TEST_F(RecordingTest, EachGestureShowsItsPictureAndTheProgressClimbs) {
  start_session();
  tick_only({"closed", "flexion"});
  set_recording_time("1");
  click(window->pushButtonStartRecording);
  const auto seen = watch(
      [&] {
        const auto color = shown_picture_color();
        return (color ? color->name().toStdString() : std::string("none")) + " " +
               std::to_string(window->progressBarRecording->value());
      },
      [&] { return window->threadpool.activeThreadCount() == 0; }, 20s);
  ASSERT_TRUE(wait_for_jobs());

  std::vector<std::string> pictures;
  std::vector<std::pair<std::string, int>> progress;  // picture, value
  for (const auto& sighting : seen) {
    const auto blank = sighting.value.find(' ');
    const std::string picture = sighting.value.substr(0, blank);
    if (pictures.empty() || pictures.back() != picture) pictures.push_back(picture);
    progress.emplace_back(picture, std::stoi(sighting.value.substr(blank + 1)));
  }
  const std::string white = QColor(Qt::white).name().toStdString();
  const auto order = in_list_order({"closed", "flexion"});
  const auto color_of = [](const std::string& gesture) {
    return picture_color(QString::fromStdString(gesture)).name().toStdString();
  };
  EXPECT_EQ(pictures,
            (std::vector<std::string>{white, color_of(order[0]), color_of(order[1]), white}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(white, 100));
  int drops = 0;
  int highest = 0;
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
    // e / T x 100 rounded: a frame read in the last 0.5 % of the time already shows 100.
    EXPECT_LE(progress[i].second, 100);
    if (progress[i].second < progress[i - 1].second) ++drops;
    highest = std::max(highest, progress[i].second);
  }
  EXPECT_EQ(drops, 1) << "back to the start once, at the second gesture";
  for (const std::string& gesture : order) {
    int lowest = 100;
    for (const auto& [picture, value] : progress) {
      if (picture == color_of(gesture)) lowest = std::min(lowest, value);
    }
    // The first frame shows 0, unless the window only looked after a later one: a
    // progress that was not reset for the gesture would start near 100.
    EXPECT_LT(lowest, 50) << gesture << ": the progress starts again from 0";
  }
  EXPECT_GT(highest, 80);
}

// With the simulator advancing its gesture at each start of transmission, gesture i of a
// recording carries pattern i, and each gets about time x rate x 20 rows.
TEST_F(RecordingTest, EachGestureGetsItsOwnPatternAndAboutTimeTimesRateRows) {
  sim::SimulatorOptions options;
  options.schedule = sim::GestureSchedule::advance_on_start;
  options.log_frames = true;
  start_session(options);
  // Recorded in list order: the i-th in that order gets pattern i.
  const std::vector<std::string> names = in_list_order({"closed", "extension", "flexion"});
  record(names);

  const auto entries = recorded();
  ASSERT_EQ(entries.size(), names.size());
  const std::vector<sim::FrameLogEntry> sent = simulator->frame_log();
  const double expected_rows = 1.0 * session_frames_per_second * samples_per_frame;
  for (std::size_t gesture = 0; gesture < names.size(); ++gesture) {
    SCOPED_TRACE(names[gesture]);
    const SampleRows rows = rows_of(names[gesture]);
    ASSERT_EQ(rows.size() % samples_per_frame, 0u);
    // Never a frame the armband did not send for this gesture. The time itself bounds the
    // rows only loosely: the clock starts after the start command and the frames waiting
    // when it runs out are read too, so a job held up by a busy machine keeps a few more;
    // a gesture that ignored its time would keep far more. Fewer when a loaded machine
    // delays the simulator, but not the most of them.
    const auto sent_for_gesture = std::count_if(sent.begin(), sent.end(), [&](const auto& frame) {
      return frame.gesture == static_cast<int>(gesture);
    });
    EXPECT_LE(rows.size() / samples_per_frame, static_cast<std::size_t>(sent_for_gesture));
    EXPECT_LE(static_cast<double>(rows.size()), 3.0 * expected_rows);
    EXPECT_GE(static_cast<double>(rows.size()), 0.3 * expected_rows);

    // The mean of each sensor is nearest to this gesture's pattern of all patterns.
    std::array<double, 8> mean{};
    for (const SampleRow& row : rows) {
      for (std::size_t k = 0; k < 8; ++k) mean[k] += row[k] / static_cast<double>(rows.size());
    }
    int nearest = -1;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (int pattern = 0; pattern < 8; ++pattern) {
      const sim::FsrPattern levels = sim::fsr_pattern(pattern);
      double distance = 0.0;
      for (std::size_t k = 0; k < 8; ++k) {
        distance += std::pow(mean[k] - levels[k] * 3.3 / 255.0, 2);
      }
      if (distance < nearest_distance) {
        nearest_distance = distance;
        nearest = pattern;
      }
    }
    EXPECT_EQ(nearest, static_cast<int>(gesture));
  }
}

// The armband goes in the middle of the second gesture: its reads fail (one line), the
// gesture still ends after its time, ending the transmission fails (one line) and the
// recording stops. The first gesture, and the rows the second got, are kept.
TEST_F(RecordingTest, TheArmbandGoneMidRecordingKeepsWhatWasRecorded) {
  start_session();
  const auto order = in_list_order({"closed", "extension", "flexion"});
  tick_only(order);
  set_recording_time("1");
  QElapsedTimer clock;
  clock.start();
  click(window->pushButtonStartRecording);
  // The armband goes once the second gesture's stream is under way, however fast the
  // machine runs the simulator.
  ASSERT_TRUE(wait_for([&] { return simulator->received_commands() == "05232"; }));
  const std::uint64_t at_second_start = simulator->frames_sent();
  ASSERT_TRUE(wait_for([&] { return simulator->frames_sent() >= at_second_start + 5; }));
  simulator->vanish();
  ASSERT_TRUE(wait_for_jobs(60s)) << "the recording did not end";
  // Loose: three gestures of 1 s would take about 3 s; one that never ended, a minute.
  EXPECT_LT(clock.elapsed(), 10000) << "the second gesture still ends after its time";

  EXPECT_TRUE(simulator->vanished());
  EXPECT_TRUE(console_line_starting("Reading the armband failed").has_value());
  EXPECT_TRUE(
      console_line_starting("Ending the transmission for '" + order[1] + "' failed").has_value());
  const auto entries = recorded();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, order[0]);
  EXPECT_GT(entries[0].second, 0u);
  EXPECT_EQ(entries[1].first, order[1]);
  EXPECT_FALSE(recording_first());
  EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());
  expect_ready_for_a_new_recording();

  // A new recording on the dead port stops at once at the start of transmission.
  clear_console();
  record({"flexion", "pinch"});
  EXPECT_TRUE(console_line_starting("Starting the transmission for '" +
                                    in_list_order({"flexion", "pinch"})[0] + "' failed")
                  .has_value());
  EXPECT_EQ(recorded().size(), 2u);
  expect_ready_for_a_new_recording();
}

// The rows a first recording kept when the armband went are what the next Save Session
// writes: one raw file per gesture that has rows, each holding exactly the rows kept
// (as many as the console said), in whole frames the simulator sent.
TEST_F(RecordingTest, RowsKeptWhenTheArmbandWentAreSaved) {
  sim::SimulatorOptions options;
  options.vanish_after_frames = static_cast<int>(session_frames_per_second * 1.5);
  start_session(options);
  const auto order = in_list_order({"closed", "extension"});
  record(order);
  ASSERT_TRUE(simulator->vanished());
  ASSERT_FALSE(recording_first());
  const auto kept = recorded();
  ASSERT_EQ(kept.size(), 2u);
  const std::string kept_line = "Ending the transmission for '" + order[1] + "' failed";
  ASSERT_TRUE(console_line_starting(kept_line).has_value());
  EXPECT_NE(console_line_starting(kept_line)->find("its " + std::to_string(kept[1].second) +
                                                   " rows are kept"),
            std::string::npos);

  clear_console();
  window->actionSave_Session->trigger();
  EXPECT_EQ(console_lines(), (std::vector<std::string>{"Raw data saved", "Link report saved"}));

  std::size_t rows_saved = 0;
  for (const auto& [gesture, count] : kept) {
    SCOPED_TRACE(gesture);
    const SampleRows rows = rows_of(gesture);
    const std::vector<std::vector<double>> saved = saved_raw_rows(gesture);
    ASSERT_EQ(saved.size(), count);
    ASSERT_EQ(count % samples_per_frame, 0u) << "whole frames only";
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(saved[i], std::vector<double>(rows[i].begin(), rows[i].end())) << "row " << i;
      // The 20 rows of one frame share its IMU values.
      const std::size_t first_of_frame = i - i % samples_per_frame;
      ASSERT_TRUE(
          std::equal(rows[i].begin() + 8, rows[i].begin() + 20, rows[first_of_frame].begin() + 8));
    }
    rows_saved += count;
  }
  EXPECT_GT(kept[1].second, 0u);
  EXPECT_LE(rows_saved, samples_per_frame * simulator->frames_sent());
}

// Closing the window during a long recording ends the program cleanly within about one
// read time-out; nothing more is sent to the armband.
TEST_F(RecordingTest, ClosingTheWindowDuringARecordingEndsItPromptly) {
  start_session();
  tick_only({"closed", "extension"});
  set_recording_time("60");
  click(window->pushButtonStartRecording);
  ASSERT_TRUE(wait_for([&] { return window->progressBarRecording->value() > 0; }, 10s));

  QElapsedTimer clock;
  clock.start();
  window->close();
  ASSERT_TRUE(wait_for([&] { return window.isNull(); }, 30s));
  // Loose: the recording had most of a minute left, which is what a fault would wait.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(commands_received("052"), "052");
}

}  // namespace
}  // namespace vemora
