// Live testing: between Start and Stop the test job reads frames back to back and
// classifies a 75-row window every 50 rows. Each window gives a console line of its RMS
// values, a prediction, a testing log row (printed and appended to testing_data), the
// predicted gesture's picture and, in a run started with "EV3" chosen, one robot command.
//
// Runs. Each Start and each Stop advance test_run_ on the GUI thread; a run begins, and
// its loop goes on, only while its number is the newest (and TEST_ONGOING holds). A new
// run waits on test_loop_mutex_ for the last pass of the loop before it, so only one loop
// ever reads the port; rows of that last pass made after the new run emptied the log go
// nowhere (their run's log is gone), never into the new run's log. The start of the
// stream and Stop are made exclusive by test_control_mutex_, so a Stop that comes while
// a run waits to begin is never overtaken by it.
#include <QString>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "coalesced_post.h"
#include "core/console.h"
#include "core/model/live_window.h"
#include "core/model/prediction_steadiness.h"
#include "core/text.h"
#include "dirs.h"
#include "mainwindow.h"
#include "robot_control.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

// The window advances by this many rows; it is live_window_length (75) rows long.
constexpr std::size_t window_step = 50;
// A port that has gone fails every read at once: a short pause keeps the loop from
// spinning (and from flooding the GUI thread with tab changes) until Stop.
constexpr auto pause_after_failed_read = 10ms;

// What the operator chose on the Testing tab when Start was pressed.
struct TestChoice {
  bool ev3 = false;
  std::string typed_address;  // the "EV3 MAC" field as typed
};

double wall_clock_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

QString picture_of(const GestureCatalogue& gestures, const std::string& name) {
  const std::vector<std::string>* paths = gestures.find(name);
  if (paths == nullptr || paths->empty()) return {};
  return QString::fromStdString(paths->front());
}

// The classifier's answer for one window, read together under the session lock so that
// a training meanwhile cannot mix an old column list with a new classifier.
struct Prediction {
  std::vector<double> rms;       // one value per chosen column
  std::optional<int> predicted;  // nothing for a window with a non-finite value
  std::string gesture;           // the class's gesture name
};

Prediction predict_window(MainWindow& window, std::span<const SampleRow> rows) {
  Prediction prediction;
  std::lock_guard lock(window.session_mutex_);
  const std::vector<std::size_t> columns = column_indices(window.chosen_data_header);
  prediction.rms = window_rms(rows, columns);
  prediction.predicted = window.rbf_kernel_svm_clf.predict(prediction.rms);
  if (prediction.predicted) {
    const auto entry = window.classification_definition.find(*prediction.predicted);
    if (entry != window.classification_definition.end()) prediction.gesture = entry->second;
  }
  return prediction;
}

// What one run keeps from pass to pass.
struct TestRun {
  std::uint64_t number = 0;
  RobotControl& robot;
  SampleRows buffer;  // the window buffer: at most 94 rows when a window is taken
  // The picture this run last put in the frame. A picture already there is not set
  // again: the frame would look the same, and repainting it for every window (48 a
  // second at the armband's top rate) would cost more than all the rest of the test.
  // Nothing else sets the frame during a run (the Record tab stays closed).
  std::optional<QString> shown_picture;
  // Set while reads fail (an error, or no frame for longer than a read time-out), so that
  // a lost armband is said once when it goes and once when it is back, not at every retry.
  bool reads_failing = false;
  std::chrono::steady_clock::time_point last_frame_at = std::chrono::steady_clock::now();
  // How often the prediction changed from one window to the next; said when the run ends.
  PredictionSteadiness steadiness;
};

// Says it when the reads of `run` start failing and when they work again.
void note_read(TestRun& run, const std::optional<std::string>& failure) {
  if (failure && !run.reads_failing) {
    console::print("Reading the armband failed ({}); waiting for it or for Stop.", *failure);
  } else if (!failure && run.reads_failing) {
    console::line("Reading the armband works again; the test goes on.");
  }
  run.reads_failing = failure.has_value();
}

// One window: its RMS line, the prediction, the log row (printed, then appended while
// this run's log is the current one), the picture and the robot's reaction.
void classify_window(MainWindow& window, TestRun& run, std::span<const SampleRow> rows,
                     LiveTestProbe::TimePoint last_frame_at) {
  Prediction prediction = predict_window(window, rows);
  console::line(text::number_list(prediction.rms));
  if (!prediction.predicted) {
    console::line(skipped_window_line);
    return;
  }
  const int predicted = *prediction.predicted;
  run.steadiness.add(predicted);

  TestingRow row = std::move(prediction.rms);
  row.push_back(predicted);
  row.push_back(wall_clock_seconds());
  console::line(text::number_list(row));
  {
    std::lock_guard lock(window.session_mutex_);
    if (window.testing_data_run_ == run.number) {
      window.data_struct.testing_data.push_back(std::move(row));
    }
  }

  const QString picture = picture_of(window.gestures, prediction.gesture);
  if (run.shown_picture != picture) {
    run.shown_picture = picture;
    LiveTestProbe* const probe = window.live_test_probe;
    window.post_gui([&window, picture, probe, last_frame_at] {
      window.set_image(picture);
      if (probe != nullptr) probe->picture_set(last_frame_at);
    });
  }

  run.robot.react(predicted);
}

// One pass's frame: read, appended, and every whole window in the buffer classified.
// Says whether a frame came.
bool read_and_classify(MainWindow& window, TestRun& run) {
  const SampleRows frame = window.armband_get_sample();
  const auto read_at = std::chrono::steady_clock::now();
  window.signal_feed->push(frame);
  if (window.live_test_probe != nullptr) window.live_test_probe->frame_read(frame.size(), read_at);
  run.buffer.insert(run.buffer.end(), frame.begin(), frame.end());
  while (run.buffer.size() >= live_window_length) {
    classify_window(window, run, std::span(run.buffer.data(), live_window_length), read_at);
    run.buffer.erase(run.buffer.begin(), run.buffer.begin() + window_step);
  }
  return !frame.empty();
}

// The Record and Setup tabs are closed on every pass. The GUI thread applies it only
// while this run is still going: a disabling issued just before Stop never undoes Stop.
void disable_other_tabs(MainWindow& window, std::uint64_t run) {
  window.post_gui([&window, run] {
    if (!window.TEST_ONGOING || window.test_run_ != run) return;
    window.tabRecord->setEnabled(false);
    window.tabSetup->setEnabled(false);
  });
}

void test_loop(MainWindow& window, TestRun& run) {
  run.buffer.reserve(2 * live_window_length);
  // Passes come at the armband's pace (120 a second); the tabs are closed again at the
  // screen's, which is all anyone can see.
  std::optional<std::chrono::steady_clock::time_point> tabs_closed_at;
  while (window.TEST_ONGOING && window.test_run_ == run.number) {
    window.check_not_closing();
    const auto pass_start = std::chrono::steady_clock::now();
    if (!tabs_closed_at || pass_start - *tabs_closed_at >= screen_pace) {
      disable_other_tabs(window, run.number);
      tabs_closed_at = pass_start;
    }
    try {
      const auto now = std::chrono::steady_clock::now();
      if (read_and_classify(window, run)) {
        run.last_frame_at = now;
        note_read(run, std::nullopt);
      } else if (now - run.last_frame_at >= window.s.settings().read_timeout) {
        // A read that gives no frame now and then is the link holding an odd frame for
        // judgement; none for a whole read time-out is an armband that stopped sending.
        note_read(run, "no whole frame within the read time-out");
      }
    } catch (const PortError& error) {
      // The next pass reads again, after a pause: a port that has gone fails at once.
      note_read(run, error.what());
      window.pause_job(pause_after_failed_read);
    } catch (const std::system_error& error) {
      note_read(run, error.what());
      window.pause_job(pause_after_failed_read);
    }
  }
}

// Starts the stream for `run` unless Stop (or a newer Start) came first. Says whether
// the run is on. The caller holds test_loop_mutex_.
bool begin_run(MainWindow& window, std::uint64_t run) {
  {
    std::lock_guard control(window.test_control_mutex_);
    if (window.test_run_ != run) return false;
    window.TEST_ONGOING = true;
    try {
      window.armband_start_transmission();
    } catch (const PortError& error) {
      window.TEST_ONGOING = false;
      console::print("Starting the transmission failed ({}); the test does not start.",
                     error.what());
      return false;
    }
  }
  return true;
}

// The run's log: a new, empty testing_data that only this run appends to. An older
// run's job that comes late never takes the log from a newer one.
void claim_log(MainWindow& window, std::uint64_t run) {
  std::lock_guard lock(window.session_mutex_);
  if (run <= window.testing_data_run_) return;
  window.data_struct.testing_data = {};
  window.testing_data_run_ = run;
}

}  // namespace

void MainWindow::run_test() {
  pushButtonStartTesting->setEnabled(false);
  pushButtonStopTesting->setEnabled(true);
  const std::uint64_t run = ++test_run_;
  start_job([this, run] { start_test(run); });
}

void MainWindow::start_test(std::uint64_t run) {
  const TestChoice choice = ask_gui([this] {
    return TestChoice{radioButtonEV3->isChecked(), eV3MACAddressLineEdit->text().toStdString()};
  });
  // The robot is linked whether or not the armband is there.
  std::shared_ptr<ev3::RobotLink> link = choice.ev3 ? link_ev3(choice.typed_address) : nullptr;

  if (!port_is_open()) {
    console::line("The armband is not connected; the test does not start.");
    return;
  }

  // Also when Stop has come meanwhile: this Start's log is the one to keep, empty.
  claim_log(*this, run);
  const std::lock_guard loop(test_loop_mutex_);
  check_not_closing();
  if (!begin_run(*this, run)) return;

  try {
    RobotControl robot(std::move(link));
    TestRun state{run, robot, {}, std::nullopt, false, std::chrono::steady_clock::now(), {}};
    test_loop(*this, state);
    console::line(state.steadiness.line());
    // robot stops both motors here, also when the window closes.
  } catch (const JobCancelled&) {
    throw;
  } catch (const std::exception& error) {
    // Not a port error: something the loop cannot go on after. Stop still restores the
    // window as usual.
    console::print("The live test stopped on an error: {}", error.what());
  }
  post_gui([this] { set_image(DIRS.logo_white); });
}

void MainWindow::stop_test() {
  {
    const std::lock_guard control(test_control_mutex_);
    TEST_ONGOING = false;
    ++test_run_;
    // Waits for a frame read under way (at most one read time-out).
    try {
      armband_end_transmission();
    } catch (const std::exception& error) {
      // The port is closed or has gone: there is no stream to end.
      console::print("Ending the transmission failed ({}); the test is stopped.", error.what());
    }
  }
  pushButtonStopTesting->setEnabled(false);
  pushButtonStartTesting->setEnabled(true);
  tabRecord->setEnabled(true);
  tabSetup->setEnabled(true);
  const std::lock_guard lock(session_mutex_);
  TESTED = true;
}

}  // namespace vemora
