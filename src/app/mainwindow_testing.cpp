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
#include <fmt/format.h>

#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "coalesced_post.h"
#include "core/armband/columns.h"
#include "core/armband/link_figures.h"
#include "core/console.h"
#include "core/control/control_figures.h"
#include "core/control/decision_filter.h"
#include "core/lab_streams/stream_layout.h"
#include "core/model/live_window.h"
#include "core/model/prediction_steadiness.h"
#include "dirs.h"
#include "mainwindow.h"
#include "motion_test_run.h"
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

// Job: the robot link of the run, when "EV3" is chosen (null otherwise or when the link
// fails). The robot is linked whether or not the armband is there.
std::shared_ptr<ev3::RobotLink> link_chosen_robot(MainWindow& window) {
  const TestChoice choice = window.ask_gui([&window] {
    return TestChoice{window.radioButtonEV3->isChecked(),
                      window.eV3MACAddressLineEdit->text().toStdString()};
  });
  return choice.ev3 ? window.link_ev3(choice.typed_address) : nullptr;
}

double wall_clock_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The picture a window's prediction shows, with the time its last frame was read (for the
// window's tests, see LiveTestProbe). Two are the same change when they show the same
// picture.
struct PictureChange {
  QString picture;
  LiveTestProbe::TimePoint last_frame_at;
  bool operator==(const PictureChange& other) const { return picture == other.picture; }
};

// The positions of the chosen columns, worked out again only when the column list changes
// (a training or an opened session during the run), not for every window.
struct ChosenColumns {
  ColumnList names;
  std::vector<std::size_t> indices;

  const std::vector<std::size_t>& of(const ColumnList& chosen) {
    if (indices.empty() || names != chosen) {
      indices = column_indices(chosen);
      names = chosen;
    }
    return indices;
  }
};

// The classifier's answer for one window, read together under the session lock so that
// a training meanwhile cannot mix an old column list with a new classifier.
struct Prediction {
  std::vector<double> rms;               // one value per chosen column (with room for the log row)
  std::optional<Classification> answer;  // nothing for a window with a non-finite value
};

Prediction predict_window(MainWindow& window, ChosenColumns& columns,
                          std::span<const SampleRow> rows) {
  Prediction prediction;
  std::lock_guard lock(window.session_mutex_);
  const std::vector<std::size_t>& indices = columns.of(window.chosen_data_header);
  // The log row is these values with the class and the time behind them: one allocation.
  prediction.rms.reserve(indices.size() + 2);
  prediction.rms.resize(indices.size());
  window_rms(rows, indices, prediction.rms);
  prediction.answer = window.rbf_kernel_svm_clf.classify(prediction.rms);
  return prediction;
}

std::string gesture_of(MainWindow& window, int gesture_class) {
  std::lock_guard lock(window.session_mutex_);
  const auto entry = window.classification_definition.find(gesture_class);
  return entry != window.classification_definition.end() ? entry->second : std::string();
}

// Keeps the Record and Setup tabs closed while run `run` goes on: whatever enables one of
// them meanwhile (a connect job that ends, a session opened from the menu) finds it closed
// again before the event loop goes on. It watches the tabs' own changes on the GUI thread,
// so a run costs that thread no wake-up for them. Stop enables the tabs after ending the
// run, which the guard then leaves alone.
class TabsHeldClosed : public QObject {
 public:
  TabsHeldClosed(MainWindow& window, std::uint64_t run)
      : QObject(&window), window_(window), run_(run) {
    setObjectName(name_of(run));
    for (QWidget* tab : tabs()) tab->installEventFilter(this);
  }

  bool run_goes_on() const { return window_.TEST_ONGOING && window_.test_run_ == run_; }

  void close_tabs() {
    if (!run_goes_on()) return;
    for (QWidget* tab : tabs()) tab->setEnabled(false);
  }

  static QString name_of(std::uint64_t run) {
    return QStringLiteral("tabs held closed by live test %1").arg(run);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) {
      auto* const tab = static_cast<QWidget*>(watched);
      if (tab->isEnabled() && run_goes_on()) tab->setEnabled(false);
    }
    return false;
  }

 private:
  std::array<QWidget*, 2> tabs() const { return {window_.tabRecord, window_.tabSetup}; }

  MainWindow& window_;
  std::uint64_t run_;
};

// What one run keeps from pass to pass.
struct TestRun {
  TestRun(MainWindow& window, std::uint64_t number, RobotControl& robot,
          const ControlSettings& settings, MotionTestRun* motion)
      : number(number),
        robot(robot),
        picture([&window](std::function<void()> change) { window.post_gui(std::move(change)); },
                [&window](const PictureChange& change) {
                  window.set_image(change.picture);
                  if (window.live_test_probe != nullptr)
                    window.live_test_probe->picture_set(change.last_frame_at);
                }),
        filter(settings),
        motion(motion) {}

  std::uint64_t number = 0;
  RobotControl& robot;
  SampleRows buffer;  // the window buffer: at most 94 rows when a window is taken
  ChosenColumns columns;
  // The picture of the predicted gesture, handed to the GUI thread only when it changes
  // (the frame would look the same, and repainting it for every window, 48 a second at
  // the armband's top rate, would cost more than all the rest of the test), and at most
  // at the screen's pace, the last prediction winning. Nothing else sets the frame during
  // a run (the Record tab stays closed).
  CoalescedPost<PictureChange> picture;
  // The decisions after post-processing (with both controls off, the predictions) and
  // their figures, said when the run ends while post-processing is on.
  DecisionFilter filter;
  ControlFigures control;
  // The class last decided and its picture: a window that decides the same class again
  // costs no look-up.
  std::optional<int> pictured_class;
  QString gesture_picture;
  // The Motion Test this run serves, if it is one: it takes every decision, and the
  // picture frame shows its prompts instead of the decisions.
  MotionTestRun* motion = nullptr;
  // Set while reads fail (an error, or no frame for longer than a read time-out), so that
  // a lost armband is said once when it goes and once when it is back, not at every retry.
  bool reads_failing = false;
  std::chrono::steady_clock::time_point last_frame_at = std::chrono::steady_clock::now();
  // How often the prediction changed from one window to the next; said when the run ends.
  PredictionSteadiness steadiness;
};

// A list of numbers as a console line, in the form of text::number_list, formatted into
// the console's reusable buffer: the two lines of a window allocate nothing.
void print_numbers(std::span<const double> values) {
  console::print("[{}]", fmt::join(values, ", "));
}

// Says it when the reads of `run` start failing and when they work again.
void note_read(TestRun& run, const std::optional<std::string>& failure) {
  if (failure && !run.reads_failing) {
    console::print("Reading the armband failed ({}); waiting for it or for Stop.", *failure);
  } else if (!failure && run.reads_failing) {
    console::line("Reading the armband works again; the test goes on.");
  }
  run.reads_failing = failure.has_value();
}

// The window's decision into the run's post-processing log, while this run's log is the
// current one; nothing when post-processing is off.
void log_decision(MainWindow& window, const TestRun& run, double time, const Classification& answer,
                  const Decision& decision) {
  if (!run.filter.settings().post_processing()) return;
  std::lock_guard lock(window.session_mutex_);
  if (window.testing_data_run_ == run.number && window.data_struct.control_log) {
    window.data_struct.control_log->rows.push_back(
        {time, answer.predicted, answer.confidence, decision});
  }
}

// What a decision shows and drives: the decided gesture's picture and its drive command.
// No gesture (a rejected window) changes no picture and holds the robot still.
void act_on(MainWindow& window, TestRun& run, const Decision& decision,
            LiveTestProbe::TimePoint last_frame_at) {
  if (!decision) {
    run.robot.hold_still();
    return;
  }
  if (run.motion == nullptr) {
    if (run.pictured_class != decision) {
      run.gesture_picture = picture_of(window.gestures, gesture_of(window, *decision));
      run.pictured_class = decision;
    }
    // Also for the same gesture again: a change kept back is handed on once its gap is over.
    run.picture.set({run.gesture_picture, last_frame_at});
  }
  run.robot.react(*decision);
}

// One window: its RMS line, the prediction, the log row (printed, then appended while
// this run's log is the current one), its decision after post-processing, the picture
// and the robot's reaction.
void classify_window(MainWindow& window, TestRun& run, std::span<const SampleRow> rows,
                     LiveTestProbe::TimePoint last_frame_at) {
  Prediction prediction = predict_window(window, run.columns, rows);
  print_numbers(prediction.rms);
  if (!prediction.answer) {
    console::line(skipped_window_line);
    return;
  }
  const Classification answer = *prediction.answer;
  run.steadiness.add(answer.predicted);

  const double time = wall_clock_seconds();
  TestingRow row = std::move(prediction.rms);
  row.push_back(answer.predicted);
  row.push_back(time);
  print_numbers(row);
  {
    std::lock_guard lock(window.session_mutex_);
    if (window.testing_data_run_ == run.number) {
      window.data_struct.testing_data.push_back(std::move(row));
    }
  }

  const Decision decision = run.filter.add(answer);
  run.control.add(run.filter.last_judged(), decision);
  log_decision(window, run, time, answer, decision);
  if (window.lab_streams->enabled()) {
    const bool post_processing = run.filter.settings().post_processing();
    window.lab_streams->push_decision(
        answer, gesture_of(window, answer.predicted),
        post_processing ? std::optional<Decision>(decision) : std::nullopt);
  }
  act_on(window, run, decision, last_frame_at);
  if (run.motion != nullptr) run.motion->on_decision(decision, last_frame_at);
}

// One pass's frame: read, appended, and every whole window in the buffer classified.
// Says whether a frame came.
bool read_and_classify(MainWindow& window, TestRun& run) {
  const SampleRows frame = window.armband_get_sample();
  const auto read_at = std::chrono::steady_clock::now();
  // The frame just completed is held back by the link: these rows came one before it.
  window.lab_streams->push_rows(frame, read_at, 1);
  window.signal_feed->push(frame);
  if (window.live_test_probe != nullptr) window.live_test_probe->frame_read(frame.size(), read_at);
  run.buffer.insert(run.buffer.end(), frame.begin(), frame.end());
  while (run.buffer.size() >= live_window_length) {
    classify_window(window, run, std::span(run.buffer.data(), live_window_length), read_at);
    run.buffer.erase(run.buffer.begin(), run.buffer.begin() + window_step);
  }
  return !frame.empty();
}

// The Record and Setup tabs are closed for the run and held closed until it ends. The
// GUI thread does it only while this run is still going: a closing issued just before
// Stop never undoes Stop.
void hold_other_tabs_closed(MainWindow& window, std::uint64_t run) {
  window.post_gui([&window, run] {
    auto guard = std::make_unique<TabsHeldClosed>(window, run);
    if (!guard->run_goes_on()) return;
    guard->close_tabs();
    guard.release();  // the window owns it until the run's end takes it away
  });
}

// The run's guard goes with the run.
void release_other_tabs(MainWindow& window, std::uint64_t run) {
  window.post_gui([&window, run] {
    delete window.findChild<QObject*>(TabsHeldClosed::name_of(run), Qt::FindDirectChildrenOnly);
  });
}

bool run_goes_on(const MainWindow& window, const TestRun& run) {
  return window.TEST_ONGOING && window.test_run_ == run.number &&
         (run.motion == nullptr || !run.motion->finished());
}

void test_loop(MainWindow& window, TestRun& run) {
  run.buffer.reserve(2 * live_window_length);
  while (run_goes_on(window, run)) {
    window.check_not_closing();
    try {
      const auto now = std::chrono::steady_clock::now();
      if (run.motion != nullptr) run.motion->on_pass(now);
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

// Ends the run that goes on and its stream; the caller holds test_control_mutex_. Waits
// for a frame read under way (at most one read time-out).
void end_stream(MainWindow& window) {
  window.TEST_ONGOING = false;
  ++window.test_run_;
  try {
    window.armband_end_transmission();
  } catch (const std::exception& error) {
    // The port is closed or has gone: there is no stream to end.
    console::print("Ending the transmission failed ({}); the test is stopped.", error.what());
  }
}

// The run's log: a new, empty testing_data that only this run appends to. An older
// run's job that comes late never takes the log from a newer one.
void claim_log(MainWindow& window, std::uint64_t run, const ControlSettings& settings) {
  std::lock_guard lock(window.session_mutex_);
  if (run <= window.testing_data_run_) return;
  window.data_struct.testing_data = {};
  window.data_struct.control_log.reset();
  if (settings.post_processing()) window.data_struct.control_log = ControlLog{settings, {}};
  window.testing_data_run_ = run;
}

// The link figures of the run's stream, once the loop has ended (MainWindow::report_link).
// A Stop ends the stream under test_control_mutex_, so taking it here waits for that end;
// no newer run starts a stream meanwhile, since this run still holds test_loop_mutex_.
void print_link_report(MainWindow& window, StreamLink::Kind kind) {
  { const std::lock_guard control(window.test_control_mutex_); }
  window.report_link(kind, {});
}

// A run that ends by itself (a Motion Test after its last trial) ends its stream as
// Stop does, unless Stop or a newer Start came first; the buttons then show it stopped.
void end_run_by_itself(MainWindow& window, std::uint64_t run) {
  {
    const std::lock_guard control(window.test_control_mutex_);
    if (window.test_run_ != run) return;
    end_stream(window);
  }
  window.post_gui([&window] { window.show_test_stopped(); });
}

// The run's loop with its robot and its end: the figures said, the robot stopped (its
// RobotControl ends with the scope), the tabs given back and the logo shown.
void run_stream(MainWindow& window, std::uint64_t run, std::shared_ptr<ev3::RobotLink> link,
                const ControlSettings& settings, MotionTestRun* motion) {
  hold_other_tabs_closed(window, run);
  LabStreams& streams = *window.lab_streams;
  streams.stream_boundary();
  streams.push_marker(motion != nullptr ? lab_streams::motion_test_started_marker
                                        : lab_streams::live_test_started_marker);
  try {
    RobotControl robot(std::move(link));
    TestRun state(window, run, robot, settings, motion);
    test_loop(window, state);
    streams.push_marker(motion != nullptr ? lab_streams::motion_test_stopped_marker
                                          : lab_streams::live_test_stopped_marker);
    streams.stream_boundary();
    if (motion != nullptr) {
      end_run_by_itself(window, run);
    } else {
      console::line(state.steadiness.line());
      if (settings.post_processing()) console::line(state.control.line(settings));
    }
    print_link_report(
        window, motion != nullptr ? StreamLink::Kind::motion_test : StreamLink::Kind::testing);
  } catch (const JobCancelled&) {
    release_other_tabs(window, run);
    throw;
  } catch (const std::exception& error) {
    // Not a port error: something the loop cannot go on after. Stop still restores the
    // window as usual.
    console::print("The live test stopped on an error: {}", error.what());
  }
  release_other_tabs(window, run);
  window.post_gui([&window] { window.set_image(DIRS.logo_white); });
}

}  // namespace

void MainWindow::run_test() {
  // The two jobs would take turns at the armband's one stream, each with the other's
  // frames.
  if (refused_while_recording("a live test")) return;
  pushButtonStartTesting->setEnabled(false);
  pushButtonStopTesting->setEnabled(true);
  const std::uint64_t run = ++test_run_;
  const ControlSettings settings = control_settings();
  start_job([this, run, settings] { start_test(run, settings); });
}

void MainWindow::start_test(std::uint64_t run, const ControlSettings& settings) {
  std::shared_ptr<ev3::RobotLink> link = link_chosen_robot(*this);

  if (!port_is_open()) {
    console::line("The armband is not connected; the test does not start.");
    return;
  }

  // Also when Stop has come meanwhile: this Start's log is the one to keep, empty.
  claim_log(*this, run, settings);
  const std::lock_guard loop(test_loop_mutex_);
  check_not_closing();
  if (!begin_run(*this, run)) return;
  run_stream(*this, run, std::move(link), settings, nullptr);
}

void MainWindow::start_motion_test(std::uint64_t run, const ControlSettings& settings,
                                   MotionTestRun& motion) {
  std::shared_ptr<ev3::RobotLink> link = link_chosen_robot(*this);
  if (!port_is_open()) {
    console::line("The armband is not connected; the Motion Test does not start.");
    post_gui([this] { show_test_stopped(); });
    return;
  }
  const std::lock_guard loop(test_loop_mutex_);
  check_not_closing();
  if (!begin_run(*this, run)) {
    post_gui([this] { show_test_stopped(); });
    return;
  }
  run_stream(*this, run, std::move(link), settings, &motion);
}

void MainWindow::show_test_stopped() {
  pushButtonStopTesting->setEnabled(false);
  pushButtonStartTesting->setEnabled(true);
  tabRecord->setEnabled(true);
  tabSetup->setEnabled(true);
}

void MainWindow::stop_test() {
  // The run that Stop ends is a Motion Test when it has that test's run number.
  const bool motion_test = motion_test_run_ == test_run_;
  {
    const std::lock_guard control(test_control_mutex_);
    end_stream(*this);
  }
  show_test_stopped();
  // A Motion Test keeps its figures apart: the testing log stays the last live test's.
  if (motion_test) return;
  const std::lock_guard lock(session_mutex_);
  TESTED = true;
}

}  // namespace vemora
