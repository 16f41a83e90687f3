// Recording: the ticked gestures are recorded one after another, each for the recording
// time, while the wearer sees the gesture's picture; the rows are kept per gesture in
// data_struct.raw, in the order the gestures were first recorded.
//
// The recording job asks the GUI thread for the ticked gestures and, at the start of
// each gesture, for the recording time; it changes widgets only through post_gui. Each
// device operation takes the port lock on its own; the store and the flags are changed
// under the session lock. The two locks are never held together.
//
// One recording at a time: two jobs would interleave their starts and ends at the
// armband and store each other's frames under the wrong gesture. While one runs, the
// Start recording button reads "Stop recording", and Reset data and Train Model are
// disabled (and refused when called). Each gesture's stream ends with a console line of
// its link figures, kept in data_struct.link_reports for the save.
#include <fmt/format.h>

#include <QPixmap>
#include <QString>
#include <QTreeWidgetItemIterator>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coalesced_post.h"
#include "core/armband/link_figures.h"
#include "core/console.h"
#include "core/lab_streams/stream_layout.h"
#include "dirs.h"
#include "mainwindow.h"
#include "recording_time.h"
#include "row_collector.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

constexpr const char* start_recording_text = "Start recording";
constexpr const char* stop_recording_text = "Stop recording";

// After a failed read the port is usually gone and the next read fails at once: a short
// pause keeps the loop from spinning until the gesture's time is up.
constexpr auto pause_after_failed_read = 10ms;

// The share of the recording time that has passed, in whole percent; a half goes to the
// even neighbour (the default rounding mode).
int progress_percent(double elapsed_seconds, int recording_seconds) {
  return static_cast<int>(std::nearbyint(elapsed_seconds / recording_seconds * 100.0));
}

// The recording time as the field reads now, or nothing (with a console line) when it is
// not a whole number of seconds within the accepted range. Asks the GUI thread: call it
// holding no lock.
std::optional<int> read_recording_time(MainWindow& window) {
  const std::string text =
      window.ask_gui([&window] { return window.recordingLineEdit->text().toStdString(); });
  const std::optional<int> seconds = recording_seconds(text);
  if (!seconds) console::line(refused_recording_time_line(text));
  return seconds;
}

// When the time is up, the frames that came within it may not all have been read yet (a
// loaded machine trails the stream by a few, and a stall's frames come in a burst), and
// the link holds the last frame until a frame behind it shows the stream in step. The
// waiting frames are read now, before the end of transmission drains the input, and the
// held ones handed out as the stream's end: no frame that came in time is lost.
void read_frames_in_time(MainWindow& window, RowCollector& rows) {
  // `held`: the frames that came in behind these rows before the read handed them out.
  const auto take = [&](const SampleRows& frames, std::size_t held) {
    window.lab_streams->push_rows(frames, std::chrono::steady_clock::now(), held);
    window.signal_feed->push(frames);
    rows.append(frames);
  };
  try {
    // Bounded: a stream that keeps coming faster than it is read must not hold the
    // recording open.
    for (std::size_t reads = window.frames_waiting() + 1; reads > 0 && window.frames_waiting() > 0;
         --reads)
      take(window.armband_get_sample(), 1);
  } catch (const std::exception&) {
    // The port has gone: the bytes still in it go with it; the frames held were read.
  }
  try {
    take(window.armband_release_held_frames(), 0);
  } catch (const std::exception&) {
    // Nothing of the port is touched here; the rows taken so far stay.
  }
}

// The rows of one gesture, and whether Stop recording cut its time short.
struct SampledRows {
  SampleRows rows;
  bool stopped = false;
};

// Reads frames back to back for `seconds` (none when it is 0 or less), or until Stop
// recording. The progress bar shows the share of the time that had passed before the
// frame just read. A failed read gives no rows and the loop goes on: the time is
// measured on every pass, so the gesture ends when its time is up even when the armband
// has gone. Closing the window, like Stop, ends it within one read time-out.
SampledRows sample_rows(MainWindow& window, int seconds) {
  // A steady clock: a wall-clock step must not cut a recording short or stretch it.
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0.0;
  RowCollector rows;
  bool failure_reported = false;
  // A value per frame, shown at the screen's pace.
  CoalescedPost<int> progress(
      [&window](std::function<void()> change) { window.post_gui(std::move(change)); },
      [&window](int percent) { window.progressBarRecording->setValue(percent); });
  bool stopped = false;
  while (elapsed < seconds) {
    window.check_not_closing();
    if (window.recording_stop_requested_) {
      stopped = true;
      break;
    }
    try {
      const SampleRows frame = window.armband_get_sample();
      // The frame just completed is held back by the link: these rows came one before it.
      window.lab_streams->push_rows(frame, std::chrono::steady_clock::now(), 1);
      window.signal_feed->push(frame);
      rows.append(frame);
      progress.set(progress_percent(elapsed, seconds));
    } catch (const JobCancelled&) {
      throw;
    } catch (const std::exception& error) {
      if (!failure_reported) {
        console::print("Reading the armband failed ({}); the gesture goes on to its end.",
                       error.what());
        failure_reported = true;
      }
      window.pause_job(pause_after_failed_read);
    }
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  progress.flush();
  // Also after Stop: the frames that came before it are part of the gesture.
  if (seconds > 0) read_frames_in_time(window, rows);
  return {rows.take(), stopped};
}

// A gesture's first recording makes its entry, placed last; a later one appends to it.
// Rows are moved, not copied, into a new entry; an existing entry grows to exactly its
// new size, so no spare capacity is held.
void store_rows(OrderedMap<SampleRows>& raw, const std::string& name, SampleRows rows) {
  SampleRows* entry = raw.find(name);
  if (entry == nullptr) {
    raw[name] = std::move(rows);
    return;
  }
  if (entry->capacity() < entry->size() + rows.size()) {
    SampleRows grown;
    grown.reserve(entry->size() + rows.size());
    grown.insert(grown.end(), entry->begin(), entry->end());
    entry->swap(grown);
  }
  entry->insert(entry->end(), rows.begin(), rows.end());
}

// How one gesture's recording ended.
struct GestureEnd {
  enum class Outcome {
    recorded,  // whole: the recording goes on to the next gesture
    stopped,   // Stop recording cut it short, or came before it started
    failed,    // a bad time or a port failure: the recording stops
  } outcome = Outcome::recorded;
  bool started = false;  // its stream ran (a start of transmission reached the armband)
  std::size_t rows = 0;  // the rows it stored
};

// Records one gesture: start of transmission, its picture, the rows for the recording
// time (or until Stop), end of transmission, its link line, and the rows stored.
GestureEnd record_gesture(MainWindow& window, const std::string& name) {
  using Outcome = GestureEnd::Outcome;
  // The time is read before the port is touched: a bad value stops the recording with
  // the armband idle and nothing changed for this gesture.
  const std::optional<int> seconds = read_recording_time(window);
  if (!seconds) return {Outcome::failed};
  // A Stop that came before this gesture began: the armband is not started for nothing.
  if (window.recording_stop_requested_) return {Outcome::stopped};

  try {
    window.armband_start_transmission();
  } catch (const PortError& error) {
    console::print("Starting the transmission for '{}' failed: {}; the recording stops.", name,
                   error.what());
    return {Outcome::failed};
  }
  window.lab_streams->stream_boundary();
  window.lab_streams->push_marker(lab_streams::recording_started_marker(name));
  const QString picture = picture_of(window.gestures, name);
  window.post_gui([&window, picture] { window.set_image(picture); });

  SampledRows sampled = sample_rows(window, *seconds);
  GestureEnd end{sampled.stopped ? Outcome::stopped : Outcome::recorded, true, sampled.rows.size()};

  try {
    window.armband_end_transmission();
  } catch (const PortError& error) {
    // The rows came in before the failure and are real recordings: they are kept.
    console::print(
        "Ending the transmission for '{}' failed: {}; its {} rows are kept and the "
        "recording stops.",
        name, error.what(), end.rows);
    end.outcome = Outcome::failed;
  }
  window.lab_streams->push_marker(lab_streams::recording_ended_marker(name, end.rows));
  window.lab_streams->stream_boundary();
  window.report_link(StreamLink::Kind::recording, name);
  {
    std::lock_guard lock(window.session_mutex_);
    store_rows(window.data_struct.raw, name, std::move(sampled.rows));
  }
  return end;
}

// The console line of a recording ended by Stop recording: what the gesture cut short
// kept, and the ticked gestures that were not recorded.
std::string stopped_recording_line(const std::string& name, const GestureEnd& end,
                                   const std::vector<std::string>& not_recorded) {
  std::string line = "Recording stopped";
  if (end.started) line += fmt::format(": '{}' keeps the {} rows recorded so far", name, end.rows);
  if (!not_recorded.empty()) {
    line += fmt::format("; not recorded: '{}'", fmt::join(not_recorded, "', '"));
  }
  return line + ".";
}

// GUI thread: the recording runs. The button becomes its Stop; Reset data and Train
// Model wait for its end, which gives them back as they were (see show_recording_ended).
void show_recording_running(MainWindow& window) {
  window.reset_data_enabled_before_recording_ =
      window.pushButtonResetData->isEnabledTo(window.tabRecord);
  window.train_model_enabled_before_recording_ =
      window.pushButtonTrainModel->isEnabledTo(window.tabRecord);
  window.pushButtonStartRecording->setText(stop_recording_text);
  window.pushButtonStartRecording->setEnabled(true);
  window.pushButtonResetData->setEnabled(false);
  window.pushButtonTrainModel->setEnabled(false);
}

// GUI thread: the recording has ended. Train Model opens also when this recording was a
// first whole one (the job has enabled it already; this must not undo that).
void show_recording_ended(MainWindow& window, bool whole) {
  window.pushButtonStartRecording->setText(start_recording_text);
  window.pushButtonStartRecording->setEnabled(true);
  window.pushButtonResetData->setEnabled(window.reset_data_enabled_before_recording_);
  window.pushButtonTrainModel->setEnabled(window.train_model_enabled_before_recording_ || whole);
  --window.recordings_running_;
}

// Why no recording may start now, or nothing. GUI thread.
std::optional<std::string> recording_refusal(MainWindow& window) {
  if (window.recordings_running_.load() > 0) {
    return "A recording is running: a second recording is refused until it ends or is stopped.";
  }
  if (window.TEST_ONGOING.load() || window.pushButtonStopTesting->isEnabled()) {
    return "A live test is running: no recording is started until it is stopped.";
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> MainWindow::get_selected_gestures() {
  std::vector<std::string> names;
  for (QTreeWidgetItemIterator item(treeWidgetGestures, QTreeWidgetItemIterator::Checked);
       *item != nullptr; ++item) {
    names.push_back((*item)->text(0).toStdString());
  }
  return names;
}

void MainWindow::set_image(const QString& path) { labelImageFrame->setPixmap(QPixmap(path)); }

void MainWindow::run_rec() {
  if (const std::optional<std::string> refusal = recording_refusal(*this)) {
    console::line(*refusal);
    return;
  }
  // Counted from the press on, so that nothing reads the store as idle between the press
  // and the job's start.
  ++recordings_running_;
  recording_stop_requested_ = false;
  show_recording_running(*this);
  start_job([this] {
    // However the job ends, the buttons are given back and the count lowered on the GUI
    // thread, in that order, after every change the job posted.
    struct Ended {
      MainWindow& window;
      bool whole = false;
      ~Ended() {
        window.post_gui([&w = window, whole = whole] { show_recording_ended(w, whole); });
      }
    } ended{*this};
    ended.whole = record_selected_gestures();
  });
}

void MainWindow::stop_recording() {
  if (recordings_running_.load() == 0) {
    console::line("No recording is running; there is nothing to stop.");
    return;
  }
  if (recording_stop_requested_.exchange(true)) return;
  // Until the job has ended the gesture and the stream: its end enables it again, as
  // Start recording.
  pushButtonStartRecording->setEnabled(false);
}

void MainWindow::recording_state_change() {
  if (recordings_running_.load() > 0) {
    stop_recording();
  } else {
    run_rec();
  }
}

bool MainWindow::refused_while_recording(const std::string& what) {
  if (recordings_running_.load() == 0) return false;
  console::print("A recording is running: {} is refused until it ends or is stopped.", what);
  return true;
}

SampleRows MainWindow::sample_for_time() {
  const std::optional<int> seconds = read_recording_time(*this);
  if (!seconds) return {};
  return sample_rows(*this, *seconds).rows;
}

bool MainWindow::record_selected_gestures() {
  {
    std::lock_guard lock(session_mutex_);
    RECORDING_FINISHED = false;
  }
  const std::vector<std::string> ticked = ask_gui([this] { return get_selected_gestures(); });
  bool first_recording_done = false;
  {
    std::lock_guard lock(session_mutex_);
    selected_gestures = ticked;
    first_recording_done = RECORDING_FIRST;
  }
  // The first recording needs two gestures or more, so that there is something to tell
  // apart; later ones may add a single gesture.
  if (first_recording_done && ticked.empty()) {
    console::line("Please select at least one gesture");
    return false;
  }
  if (!first_recording_done && ticked.size() < 2) {
    console::line("Please select more than one gesture");
    return false;
  }

  // A recording ended by Stop is not a whole one, like one a fault ended: its rows are
  // real and stay in the store, but it neither makes the first recording nor finishes
  // one (so a first recording stopped early opens no Train Model).
  bool completed = true;
  try {
    for (std::size_t i = 0; i < ticked.size(); ++i) {
      const GestureEnd end = record_gesture(*this, ticked[i]);
      if (end.outcome == GestureEnd::Outcome::recorded) continue;
      completed = false;
      if (end.outcome == GestureEnd::Outcome::stopped) {
        const auto rest = ticked.begin() + static_cast<std::ptrdiff_t>(end.started ? i + 1 : i);
        console::line(stopped_recording_line(ticked[i], end, {rest, ticked.end()}));
      }
      break;
    }
  } catch (const JobCancelled&) {
    throw;
  } catch (const std::exception& error) {
    console::print("The recording stopped on an error: {}", error.what());
    completed = false;
  }
  if (!completed) {
    // The gestures stored so far stay; the window is left ready for a new recording.
    post_gui([this] { set_image(DIRS.logo_white); });
    return false;
  }

  {
    std::lock_guard lock(session_mutex_);
    RECORDING_FIRST = true;
    RECORDING_FINISHED = true;
  }
  post_gui([this] {
    set_image(DIRS.logo_white);
    pushButtonTrainModel->setEnabled(true);
    checkBoxPipeFMG->setEnabled(true);
    checkBoxPipeGravity->setEnabled(true);
    checkBoxPipeAngularVelocity->setEnabled(true);
    checkBoxPipeLinearAcceleration->setEnabled(true);
    checkBoxPipeEulerAngles->setEnabled(true);
    progressBarRecording->setValue(100);
  });
  if (recording_stop_requested_) {
    console::line("Recording stopped after its last gesture was recorded whole; it is complete.");
  }
  return true;
}

void MainWindow::report_link(StreamLink::Kind kind, const std::string& gesture) {
  const LinkFigures figures = link_figures();
  const std::string line = link_line(figures);
  console::line(line);
  if (lab_streams::link_damaged(figures)) lab_streams->push_marker(line);
  std::lock_guard lock(session_mutex_);
  data_struct.link_reports.push_back({kind, gesture, figures});
}

}  // namespace vemora
