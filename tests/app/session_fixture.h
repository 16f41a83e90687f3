#pragma once
// A whole session in a test: a fresh working directory with icons/ and hand_pic/
// pictures, the armband simulator behind a real pseudo-terminal that the armband link is
// pointed at (VEMORA_EXTRA_PORTS), the real MainWindow, and the console captured. Tests
// drive the window by clicking its controls and wait on a running event loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "core/console.h"
#include "mainwindow.h"
#include "sim/armband_simulator.h"

namespace vemora::testing {

using namespace std::chrono_literals;

// The simulator's pace in the window tests that record or test a steady stream, in frames
// a second.
inline constexpr double session_frames_per_second = 50.0;

// One value a widget showed, and when the test first saw it. A change is seen as late as
// the test's thread is scheduled, never before it was made: only bounds from a time taken
// before the change hold on a busy machine.
struct Sighting {
  std::string value;
  std::chrono::steady_clock::time_point seen_at;
};

class SessionTest : public WorkingDirectoryTest {
 protected:
  // The gesture pictures written into hand_pic/ (names as in the project's resources).
  static const QStringList& default_gestures();
  // Each gesture's picture is one solid colour of its own; the white logo is white.
  static QColor picture_color(const QString& gesture);

  void SetUp() override;     // working directory, pictures, console capture
  void TearDown() override;  // window gone (its jobs end first), simulator gone, env back

  // --- the armband ---------------------------------------------------------------------
  // Starts the simulator and makes its port the link's only extra candidate.
  sim::ArmbandSimulator& start_simulator(sim::SimulatorOptions options = {});
  // No armband: the only extra candidate is a path where no port exists.
  void point_at_no_armband();

  // --- the window ----------------------------------------------------------------------
  // Makes and shows the window (after the armband is set up: the pictures are read now).
  MainWindow& open_window();
  // Clicks like the operator: the button's tab is brought to the front, then a mouse
  // click. A click on a disabled button, or one inside a disabled tab, does nothing.
  void click(QAbstractButton* button);
  void tick(const std::string& gesture, bool ticked = true);
  // `gestures` in the order of the gesture list, which is the file system's order and
  // so the order in which a recording takes them.
  std::vector<std::string> in_list_order(const std::vector<std::string>& gestures) const;
  // Ticks exactly `gestures` and unticks the others.
  void tick_only(const std::vector<std::string>& gestures);
  void set_recording_time(const QString& text);
  // The colour of the picture frame's centre, or nothing when the frame is empty.
  std::optional<QColor> shown_picture_color() const;

  // --- waiting -------------------------------------------------------------------------
  // Runs the event loop until `condition` holds or `deadline` passes; says whether it held.
  bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s);
  // Waits until no job runs on the window's pool and the changes they posted are shown.
  bool wait_for_jobs(std::chrono::milliseconds deadline = 20s);

  // Runs the event loop until `until` holds (or `deadline` passes), noting every change
  // of the value that `read` gives, the first value included.
  std::vector<Sighting> watch(const std::function<std::string()>& read,
                              const std::function<bool()>& until,
                              std::chrono::milliseconds deadline = 10s);

  // --- the road of a session (each waits until its step is done) ------------------------
  // The simulator at the sessions' pace (with `options` otherwise), the window, Connect
  // and Calibrate done, the simulator's commands caught up, the console cleared.
  void start_calibrated_session(sim::SimulatorOptions options = {});
  void connect_armband();
  void calibrate();
  // Ticks exactly `gestures`, sets the time, clicks Start recording, waits for the job.
  void record(const std::vector<std::string>& gestures, const QString& seconds = "1");

  // --- what happened -------------------------------------------------------------------
  // The command bytes the simulator has taken. The simulator reads them on its own
  // thread, so this waits (briefly) for them to equal `expected` before answering.
  std::string commands_received(const std::string& expected);
  std::vector<std::string> console_lines() const;
  std::size_t console_count(const std::string& line) const;
  bool console_has(const std::string& line) const { return console_count(line) > 0; }
  // The first line that starts with `prefix`, or nothing.
  std::optional<std::string> console_line_starting(const std::string& prefix) const;
  void clear_console();
  // From now on the window's lines go to standard output, as in the program.
  void stop_capturing_console() { capture_.reset(); }

  // Under the session lock: raw's gesture names in their order, each with its row count.
  std::vector<std::pair<std::string, std::size_t>> recorded() const;
  // Under the session lock: a copy of one gesture's rows.
  SampleRows rows_of(const std::string& gesture) const;
  bool recording_first() const;

  QPointer<MainWindow> window;
  std::unique_ptr<sim::ArmbandSimulator> simulator;

 private:
  std::optional<console::Capture> capture_;
  std::optional<std::string> saved_extra_ports_;
};

}  // namespace vemora::testing
