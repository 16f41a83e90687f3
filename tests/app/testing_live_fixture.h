#pragma once
// Live tests on the real window: the armband simulator over a pseudo-terminal, a
// classifier trained by Train Model, and helpers to start and stop test runs and to read
// what they left (the testing log, the console's window lines, the frames each run read).
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/armband/columns.h"
#include "core/armband/frame.h"
#include "core/session/data_struct.h"
#include "live_test_probe.h"
#include "session_fixture.h"
#include "training_fixture.h"

namespace vemora::testing {

// "[0.5, 1, 2.25]" as numbers, or nothing for any other line.
inline std::optional<std::vector<double>> parse_number_list(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  line = line.substr(1, line.size() - 2);
  std::vector<double> values;
  while (!line.empty()) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc()) return std::nullopt;
    values.push_back(value);
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    if (line.empty()) break;
    if (!line.starts_with(", ")) return std::nullopt;
    line.remove_prefix(2);
  }
  return values;
}

// Notes which thread read each frame, and when each prediction's picture was set.
class RecordingProbe : public LiveTestProbe {
 public:
  struct Frame {
    Qt::HANDLE thread;
    std::size_t rows;
  };

  void frame_read(std::size_t rows, TimePoint) override {
    std::chrono::milliseconds stall{0};
    {
      std::lock_guard lock(mutex_);
      frames_.push_back({QThread::currentThreadId(), rows});
      stall = std::exchange(next_stall_, std::chrono::milliseconds(0));
    }
    if (stall.count() > 0) {
      // A long pass, as a slow robot command would make it.
      stalling_ = true;
      std::this_thread::sleep_for(stall);
      stalling_ = false;
    }
  }
  // The pass that reads the next frame holds still for `time` right after its read.
  void stall_next_frame(std::chrono::milliseconds time) {
    std::lock_guard lock(mutex_);
    next_stall_ = time;
  }
  bool stalling() const { return stalling_; }
  void picture_set(TimePoint) override {
    std::lock_guard lock(mutex_);
    ++pictures_;
  }

  std::vector<Frame> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::size_t pictures() const {
    std::lock_guard lock(mutex_);
    return pictures_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
  std::size_t pictures_ = 0;
  std::chrono::milliseconds next_stall_{0};
  std::atomic<bool> stalling_{false};
};

// The number of 75-row windows that `rows` rows of one run give, one every 50 rows.
constexpr std::size_t windows_in(std::size_t rows) { return rows < 75 ? 0 : (rows - 75) / 50 + 1; }

// The rows the link handed a run's loop, by the run's console lines: the whole frames its
// reads completed, less the last, which still waited for the frame behind it when Stop
// ended the stream.
inline std::size_t rows_handed_out(const std::vector<std::string>& run_lines) {
  std::size_t bytes = 0;
  for (const std::string& line : run_lines)
    if (line.starts_with("Data length: ")) bytes += std::stoul(line.substr(13));
  const std::size_t frames = bytes / frame_size;
  return frames == 0 ? 0 : (frames - 1) * samples_per_frame;
}

class LiveTest : public SessionTest {
 protected:
  static constexpr std::size_t k_fmg = 8;  // features with only "FMG" ticked

  // Connected to a simulator, with a classifier trained by Train Model (FMG only) on
  // synthetic recordings of `gestures`, the Testing tab open. No calibration is needed
  // for what these tests look at, so the Record tab is opened as a calibration would.
  void trained_session(const std::vector<std::string>& gestures = {"closed", "flexion"},
                       sim::SimulatorOptions options = {}) {
    options.schedule = sim::GestureSchedule::cycle_while_streaming;
    options.cycle_period = std::chrono::milliseconds(500);
    start_simulator(options);
    open_window();
    connect_armband();
    {
      std::lock_guard lock(window->session_mutex_);
      int pattern = 0;
      for (const std::string& name : gestures) {
        window->data_struct.raw[name] = pattern_rows(pattern++, 1000);
      }
      window->selected_gestures = gestures;
      window->RECORDING_FIRST = true;
    }
    window->tabRecord->setEnabled(true);
    window->pushButtonTrainModel->setEnabled(true);
    window->checkBoxPipeFMG->setEnabled(true);
    window->checkBoxPipeFMG->setChecked(true);
    click(window->pushButtonTrainModel);
    ASSERT_TRUE(window->tabTesting->isEnabled()) << "Train Model did not open the Testing tab";
    // The model report job that follows a training prints its lines before the test.
    ASSERT_TRUE(wait_for_jobs());
    window->live_test_probe = &probe;
    clear_console();
  }

  void press_start() { click(window->pushButtonStartTesting); }
  void press_stop() { click(window->pushButtonStopTesting); }

  // Waits until the current run's log holds at least `rows` rows.
  bool wait_for_log(std::size_t rows, std::chrono::milliseconds deadline = 10s) {
    return wait_for([&] { return log().size() >= rows; }, deadline);
  }

  std::vector<TestingRow> log() const {
    std::lock_guard lock(window->session_mutex_);
    return window->data_struct.testing_data;
  }

  bool tested() const {
    std::lock_guard lock(window->session_mutex_);
    return window->TESTED;
  }

  // The simulator takes commands on its own thread: waits until it has taken `commands`.
  bool simulator_received(const std::string& commands) {
    return wait_for([&] { return simulator->received_commands() == commands; }, 10s);
  }

  // The console lines after the last line equal to `marker` (all lines when none is).
  std::vector<std::string> lines_after_last(const std::string& marker) const {
    const std::vector<std::string> lines = console_lines();
    std::size_t from = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == marker) from = i + 1;
    }
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
  }

  // The number lists of `lines` with exactly `count` entries (RMS lines: k, log rows: k + 2).
  static std::vector<std::vector<double>> number_lines(const std::vector<std::string>& lines,
                                                       std::size_t count) {
    std::vector<std::vector<double>> lists;
    for (const std::string& line : lines) {
      std::optional<std::vector<double>> values = parse_number_list(line);
      if (values && values->size() == count) lists.push_back(std::move(*values));
    }
    return lists;
  }

  // The window is idle again after Stop: buttons and tabs restored, no job left.
  void expect_stopped() {
    EXPECT_TRUE(wait_for_jobs()) << "the test job did not end";
    // The buttons' own states: the Testing tab itself may be closed (no port).
    EXPECT_TRUE(window->pushButtonStartTesting->isEnabledTo(window->tabTesting));
    EXPECT_FALSE(window->pushButtonStopTesting->isEnabledTo(window->tabTesting));
    EXPECT_TRUE(window->tabRecord->isEnabled());
    EXPECT_TRUE(window->tabSetup->isEnabled());
    EXPECT_FALSE(window->TEST_ONGOING.load());
    EXPECT_TRUE(tested());
  }

  RecordingProbe probe;
};

}  // namespace vemora::testing
