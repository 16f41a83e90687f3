// Recording: the ticked gestures are recorded one after another, each for the recording
// time, while the wearer sees the gesture's picture; the rows are kept per gesture in
// data_struct.raw, in the order the gestures were first recorded.
//
// The recording job asks the GUI thread for the ticked gestures and, at the start of
// each gesture, for the recording time; it changes widgets only through post_gui. Each
// device operation takes the port lock on its own; the store and the flags are changed
// under the session lock. The two locks are never held together.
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

#include "coalesced_post.h"
#include "core/console.h"
#include "dirs.h"
#include "mainwindow.h"
#include "recording_time.h"
#include "row_collector.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

// After a failed read the port is usually gone and the next read fails at once: a short
// pause keeps the loop from spinning until the gesture's time is up.
constexpr auto pause_after_failed_read = 10ms;

// The share of the recording time that has passed, in whole percent; a half goes to the
// even neighbour (the default rounding mode).
int progress_percent(double elapsed_seconds, int recording_seconds) {
  return static_cast<int>(std::nearbyint(elapsed_seconds / recording_seconds * 100.0));
}

// The recording time as the field reads now, or nothing (with a console line) when it is
// not a whole number of seconds. Asks the GUI thread: call it holding no lock.
std::optional<int> read_recording_time(MainWindow& window) {
  const std::string text =
      window.ask_gui([&window] { return window.recordingLineEdit->text().toStdString(); });
  const std::optional<int> seconds = parse_recording_time(text);
  if (!seconds) console::print("Recording time must be a whole number of seconds: '{}'", text);
  return seconds;
}

// When the time is up, the frames that came within it may not all have been read yet (a
// loaded machine trails the stream by a few, and a stall's frames come in a burst), and
// the link holds the last frame until a frame behind it shows the stream in step. The
// waiting frames are read now, before the end of transmission drains the input, and the
// held ones handed out as the stream's end: no frame that came in time is lost.
void read_frames_in_time(MainWindow& window, RowCollector& rows) {
  const auto take = [&](const SampleRows& frames) {
    window.signal_feed->push(frames);
    rows.append(frames);
  };
  try {
    // Bounded: a stream that keeps coming faster than it is read must not hold the
    // recording open.
    for (std::size_t reads = window.frames_waiting() + 1; reads > 0 && window.frames_waiting() > 0;
         --reads)
      take(window.armband_get_sample());
  } catch (const std::exception&) {
    // The port has gone: the bytes still in it go with it; the frames held were read.
  }
  try {
    take(window.armband_release_held_frames());
  } catch (const std::exception&) {
    // Nothing of the port is touched here; the rows taken so far stay.
  }
}

// Reads frames back to back for `seconds` (none when it is 0 or less). The progress bar
// shows the share of the time that had passed before the frame just read. A failed read
// gives no rows and the loop goes on: the time is measured on every pass, so the
// gesture ends when its time is up even when the armband has gone. Closing the window
// ends it within one read time-out.
SampleRows sample_rows(MainWindow& window, int seconds) {
  // A steady clock: a wall-clock step must not cut a recording short or stretch it.
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0.0;
  RowCollector rows;
  bool failure_reported = false;
  // A value per frame, shown at the screen's pace.
  CoalescedPost<int> progress(
      [&window](std::function<void()> change) { window.post_gui(std::move(change)); },
      [&window](int percent) { window.progressBarRecording->setValue(percent); });
  while (elapsed < seconds) {
    window.check_not_closing();
    try {
      const SampleRows frame = window.armband_get_sample();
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
  if (seconds > 0) read_frames_in_time(window, rows);
  return rows.take();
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

QString picture_of(const GestureCatalogue& gestures, const std::string& name) {
  const std::vector<std::string>* paths = gestures.find(name);
  if (paths == nullptr || paths->empty()) return {};
  return QString::fromStdString(paths->front());
}

// Records one gesture: start of transmission, its picture, the rows for the recording
// time, end of transmission, and the rows stored. Says whether the recording may go on.
bool record_gesture(MainWindow& window, const std::string& name) {
  // The time is read before the port is touched: a bad value stops the recording with
  // the armband idle and nothing changed for this gesture.
  const std::optional<int> seconds = read_recording_time(window);
  if (!seconds) return false;

  try {
    window.armband_start_transmission();
  } catch (const PortError& error) {
    console::print("Starting the transmission for '{}' failed: {}; the recording stops.", name,
                   error.what());
    return false;
  }
  const QString picture = picture_of(window.gestures, name);
  window.post_gui([&window, picture] { window.set_image(picture); });

  SampleRows rows = sample_rows(window, *seconds);

  bool ended = true;
  try {
    window.armband_end_transmission();
  } catch (const PortError& error) {
    // The rows came in before the failure and are real recordings: they are kept.
    console::print(
        "Ending the transmission for '{}' failed: {}; its {} rows are kept and the "
        "recording stops.",
        name, error.what(), rows.size());
    ended = false;
  }
  {
    std::lock_guard lock(window.session_mutex_);
    store_rows(window.data_struct.raw, name, std::move(rows));
  }
  return ended;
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
  // Counted from the press on, so that nothing reads the store as idle between the press
  // and the job's start.
  ++recordings_running_;
  start_job([this] {
    struct Ended {
      std::atomic<int>& count;
      ~Ended() { --count; }
    } ended{recordings_running_};
    record_selected_gestures();
  });
}

SampleRows MainWindow::sample_for_time() {
  const std::optional<int> seconds = read_recording_time(*this);
  if (!seconds) return {};
  return sample_rows(*this, *seconds);
}

void MainWindow::record_selected_gestures() {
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
    return;
  }
  if (!first_recording_done && ticked.size() < 2) {
    console::line("Please select more than one gesture");
    return;
  }

  bool completed = true;
  try {
    for (const std::string& name : ticked) {
      if (!record_gesture(*this, name)) {
        completed = false;
        break;
      }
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
    return;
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
}

}  // namespace vemora
