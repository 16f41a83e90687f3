// One recording at a time, driven against the armband simulator over a real
// pseudo-terminal: a second Start recording, Reset data, Train Model and a live test are
// refused while a recording runs (on the buttons and when their handlers are called), and Stop
// recording ends the gesture under way keeping its rows. The simulator advances its
// gesture at each start of transmission, so every frame it sent names the gesture it was
// sent for, and each stored row can be traced back to it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/armband/frame.h"
#include "session_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::SessionTest;

// A frame's values without the time column (which the reading side stamps): the first
// row's FSR sample and the frame's IMU values.
using FrameKey = std::array<double, column_count - 1>;

FrameKey key_of(const SampleRow& first_row) {
  FrameKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = first_row[i];
  return key;
}

class RecordingControlTest : public SessionTest {
 protected:
  // Connected and calibrated, the simulator at 50 frames a second and advancing its
  // gesture at each start, the console cleared.
  void start_traced_session() {
    sim::SimulatorOptions options;
    options.schedule = sim::GestureSchedule::advance_on_start;
    options.log_frames = true;
    start_calibrated_session(options);
  }

  // The simulator's gesture index of each frame that `rows` hold, as a set: one index when
  // every frame was sent for one gesture; -1 stands for a frame it never sent.
  std::set<int> sent_gestures_of(const SampleRows& rows) const {
    std::map<FrameKey, int> sent;
    for (const sim::FrameLogEntry& frame : simulator->frame_log()) {
      const FrameRows decoded = decode_frame(
          FrameBytes(reinterpret_cast<const std::uint8_t*>(frame.bytes.data()), frame_size));
      sent.emplace(key_of(decoded.front()), frame.gesture);
    }
    std::set<int> gestures;
    for (std::size_t i = 0; i < rows.size(); i += samples_per_frame) {
      const auto found = sent.find(key_of(rows[i]));
      gestures.insert(found == sent.end() ? -1 : found->second);
    }
    return gestures;
  }

  // The console lines that start with `prefix`, in order.
  std::vector<std::string> lines_starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : console_lines()) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  // Waits until the simulator has taken exactly `commands` (a start is in flight).
  bool wait_for_commands(const std::string& commands) {
    return wait_for([&] { return simulator->received_commands() == commands; }, 20s);
  }

  // Waits until the stream under way has sent `frames` more frames.
  bool wait_for_frames(std::uint64_t frames) {
    const std::uint64_t from = simulator->frames_sent();
    return wait_for([&] { return simulator->frames_sent() >= from + frames; }, 20s);
  }

  bool first_and_finished() const {
    std::lock_guard lock(window->session_mutex_);
    return window->RECORDING_FIRST && window->RECORDING_FINISHED;
  }

  void expect_buttons_after_a_recording(bool train_model_enabled) {
    EXPECT_EQ(window->pushButtonStartRecording->text(), "Start recording");
    EXPECT_TRUE(window->pushButtonStartRecording->isEnabled());
    EXPECT_TRUE(window->pushButtonResetData->isEnabled());
    EXPECT_EQ(window->pushButtonTrainModel->isEnabled(), train_model_enabled);
    EXPECT_EQ(window->recordings_running_.load(), 0);
  }
};

// The second recording of a session, with Train Model open from the first: while it runs
// its button is its Stop, Reset data and Train Model are closed, and calling the handlers
// of a second start, of Reset data and of Train Model is refused, one line each. The
// armband gets one start and one end per gesture, in turn, and every stored frame is one
// the simulator sent for the gesture it is stored under.
TEST_F(RecordingControlTest, ASecondRecordingResetDataAndTrainModelAreRefusedWhileOneRuns) {
  start_traced_session();
  const std::vector<std::string> first = in_list_order({"closed", "extension"});
  record(first);
  ASSERT_TRUE(first_and_finished());
  ASSERT_TRUE(window->pushButtonTrainModel->isEnabled());
  const auto first_rows = recorded();

  const std::vector<std::string> second = in_list_order({"flexion", "pinch"});
  tick_only(second);
  set_recording_time("2");
  click(window->pushButtonStartRecording);
  ASSERT_TRUE(
      wait_for_commands("052323"
                        "2"));
  EXPECT_EQ(window->pushButtonStartRecording->text(), "Stop recording");
  EXPECT_TRUE(window->pushButtonStartRecording->isEnabled());
  EXPECT_FALSE(window->pushButtonResetData->isEnabled());
  EXPECT_FALSE(window->pushButtonTrainModel->isEnabled());

  clear_console();
  click(window->pushButtonResetData);  // closed: the click does nothing
  click(window->pushButtonTrainModel);
  window->run_rec();
  window->reset_data();
  window->train_model();
  window->run_test();
  EXPECT_EQ(lines_starting("A recording is running"),
            (std::vector<std::string>{
                "A recording is running: a second recording is refused until it ends or is "
                "stopped.",
                "A recording is running: Reset data is refused until it ends or is stopped.",
                "A recording is running: Train Model is refused until it ends or is stopped.",
                "A recording is running: a live test is refused until it ends or is stopped."}));
  EXPECT_FALSE(window->pushButtonStopTesting->isEnabled()) << "the test's buttons not swapped";
  ASSERT_TRUE(wait_for_jobs(60s));

  EXPECT_EQ(commands_received("052323"
                              "2323"),
            "052323"
            "2323");
  std::vector<std::string> all = first;
  all.insert(all.end(), second.begin(), second.end());
  const auto entries = recorded();
  ASSERT_EQ(entries.size(), all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k]);
    EXPECT_EQ(entries[k].first, all[k]);
    if (k < first.size()) {
      EXPECT_EQ(entries[k], first_rows[k]) << "kept as they were";
    }
    const SampleRows rows = rows_of(all[k]);
    ASSERT_GT(rows.size(), 0u);
    ASSERT_EQ(rows.size() % samples_per_frame, 0u);
    EXPECT_EQ(sent_gestures_of(rows), std::set<int>{static_cast<int>(k)});
  }
  {
    std::lock_guard lock(window->session_mutex_);
    EXPECT_FALSE(window->MODEL_TRAINED);
  }
  EXPECT_TRUE(first_and_finished());
  expect_buttons_after_a_recording(true);
}

// Stop recording in the middle of the second of three gestures: that gesture ends at once
// with the rows it got, its stream is ended, the third never starts, and one line says
// so. A first recording stopped early is not a whole one: Train Model stays closed. A
// new recording then runs to its end as usual, and a later one stopped early leaves Train
// Model open as it was.
TEST_F(RecordingControlTest, StopRecordingEndsTheGestureUnderWayAndKeepsItsRows) {
  start_traced_session();
  const std::vector<std::string> order = in_list_order({"closed", "extension", "flexion"});
  tick_only(order);
  set_recording_time("1");
  click(window->pushButtonStartRecording);
  // The first gesture has read its time; the second reads five minutes.
  ASSERT_TRUE(
      wait_for_commands("05"
                        "2"));
  set_recording_time("300");
  ASSERT_TRUE(
      wait_for_commands("05"
                        "23"
                        "2"));
  ASSERT_TRUE(wait_for_frames(5));
  ASSERT_EQ(window->pushButtonStartRecording->text(), "Stop recording");
  click(window->pushButtonStartRecording);
  EXPECT_FALSE(window->pushButtonStartRecording->isEnabled()) << "until the stream has ended";
  ASSERT_TRUE(wait_for_jobs(60s)) << "Stop did not end the recording";

  EXPECT_EQ(commands_received("05"
                              "23"
                              "23"),
            "05"
            "23"
            "23");
  const auto entries = recorded();
  ASSERT_EQ(entries.size(), 2u);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(order[k]);
    EXPECT_EQ(entries[k].first, order[k]);
    const SampleRows rows = rows_of(order[k]);
    ASSERT_GT(rows.size(), 0u);
    ASSERT_EQ(rows.size() % samples_per_frame, 0u);
    EXPECT_EQ(sent_gestures_of(rows), std::set<int>{static_cast<int>(k)});
  }
  EXPECT_EQ(lines_starting("Recording stopped"),
            std::vector<std::string>{"Recording stopped: '" + order[1] + "' keeps the " +
                                     std::to_string(entries[1].second) +
                                     " rows recorded so far; not recorded: '" + order[2] + "'."});
  EXPECT_EQ(lines_starting("Link: ").size(), 2u) << "both streams ran and ended";
  EXPECT_FALSE(recording_first());
  EXPECT_FALSE(first_and_finished());
  expect_buttons_after_a_recording(false);

  clear_console();
  window->stop_recording();
  EXPECT_EQ(console_lines(),
            std::vector<std::string>{"No recording is running; there is nothing to stop."});

  // The stop is not carried over: the next recording runs whole.
  const std::vector<std::string> again = in_list_order({"flexion", "pinch"});
  record(again);
  EXPECT_EQ(commands_received("052323"
                              "2323"),
            "052323"
            "2323");
  EXPECT_TRUE(first_and_finished());
  expect_buttons_after_a_recording(true);

  // A later recording stopped in its only gesture: its rows stay, Train Model stays open.
  clear_console();
  tick_only({"straight"});
  set_recording_time("300");
  click(window->pushButtonStartRecording);
  ASSERT_TRUE(
      wait_for_commands("052323"
                        "2323"
                        "2"));
  ASSERT_TRUE(wait_for_frames(3));
  click(window->pushButtonStartRecording);
  ASSERT_TRUE(wait_for_jobs(60s)) << "Stop did not end the recording";
  const SampleRows straight = rows_of("straight");
  ASSERT_GT(straight.size(), 0u);
  EXPECT_EQ(sent_gestures_of(straight), std::set<int>{4});
  EXPECT_EQ(lines_starting("Recording stopped"),
            std::vector<std::string>{"Recording stopped: 'straight' keeps the " +
                                     std::to_string(straight.size()) + " rows recorded so far."});
  EXPECT_TRUE(recording_first());
  expect_buttons_after_a_recording(true);
}

}  // namespace
}  // namespace vemora
