#pragma once
// The main window is at once the top-level window, the armband link and the main form:
// the form's widgets, the serial port `s` and the session state are members of this one
// object and every handler reaches them directly.
//
// Its implementation is split by concern, one file each:
//   mainwindow.cpp            construction, the menu actions, the signal wiring
//   mainwindow_jobs.cpp       the job plumbing below (pool, GUI hand-over, closing)
//   mainwindow_setup.cpp      Connect, Calibrate, the resets, the channel-group boxes
//   mainwindow_recording.cpp  the gesture list and recording
//   mainwindow_training.cpp   Train Model
//   mainwindow_report.cpp     the model report made after each training
//   mainwindow_testing.cpp    live testing
//   mainwindow_export.cpp     Save Session
//   mainwindow_bdf_export.cpp File, Export BDF+... (the recordings as one BDF+ file)
//   mainwindow_open.cpp       Open Session and Load Model
//   mainwindow_robot.cpp      the EV3 robot
//   mainwindow_motion_test.cpp  the Control menu's settings and the Motion Test
//
// Threads. Widgets belong to the GUI thread: a job (a body given to start_job, run on
// `threadpool`) never touches one; it hands each change to post_gui, and reads widget
// state through ask_gui while holding no lock. The port lock `port_mutex_` (Armband)
// guards `s` for each whole device operation; `session_mutex_` guards the session state
// for each single read or change. Never hold both; never wait for the GUI thread while
// holding either. Closing the window ends every job before any member goes: long jobs
// call pause_job / check_not_closing between their steps.
#include <QMainWindow>
#include <QMetaObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/armband/armband.h"
#include "core/armband/columns.h"
#include "core/armband/sample_row.h"
#include "core/control/control_settings.h"
#include "core/lab_streams/lab_streams.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/model_provenance.h"
#include "core/model/model_report.h"
#include "core/robot/ev3_connector.h"
#include "core/robot/robot_link.h"
#include "core/session/data_struct.h"
#include "core/session/recorded_rows.h"
#include "gesture_catalogue.h"
#include "job_cancelled.h"
#include "live_test_probe.h"
#include "settings.h"
#include "signal_feed.h"
#include "ui_mainwindow.h"

namespace vemora {

class AboutWindow;
class ModelReportDialog;
class MotionTestDialog;
class MotionTestRun;
class OutputWindow;
struct MotionTestChoice;

class MainWindow : public QMainWindow, public Armband, public Ui_MainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  // Ends the jobs (see end_jobs) before any member is destroyed. Nothing is saved and
  // nothing is sent to the armband on the way out.
  ~MainWindow() override;

  // --- jobs (mainwindow_jobs.cpp) -------------------------------------------------------

  // Runs `body` on `threadpool` and returns at once. Nothing escapes the body: a
  // JobCancelled ends it silently, any other exception with one console line.
  void start_job(std::function<void()> body);

  // Hands a widget change to the GUI thread. Changes take effect in their order of issue
  // and are dropped when the window is gone. Callable from any thread.
  void post_gui(std::function<void()> change);

  // Runs `read` on the GUI thread and returns its result to the calling job (on the GUI
  // thread itself it just calls `read`). Throws JobCancelled when the window closes
  // meanwhile; an exception thrown by `read` comes back to the caller. Never call it
  // while holding the port lock or the session lock.
  template <typename Read>
  std::invoke_result_t<Read&> ask_gui(Read read);

  // Sleeps for `duration`, or throws JobCancelled as soon as the window closes.
  void pause_job(std::chrono::milliseconds duration);

  // Throws JobCancelled when the window is closing; loops call it between steps.
  void check_not_closing() const;
  bool closing() const { return closing_.load(); }

  // --- setup (mainwindow_setup.cpp) -----------------------------------------------------
  void connection_state_change();  // Connect clicked: starts the connect job
  void run_connect();              // starts send_connect as a job
  void send_connect();             // job: the handshake scan and its feedback
  void run_disconnect();           // starts send_disconnect as a job
  void send_disconnect();          // job: ends the link and closes the port
  void run_calibrate();            // Calibrate clicked: starts send_calibrate as a job
  void send_calibrate();           // job: the countdown and the calibrate command
  void send_reset_gain();          // Reset calibration clicked (GUI thread)
  void reset_data();               // Reset data clicked (GUI thread)
  void data_type_state_change();   // any channel-group box changed (GUI thread)

  // --- recording (mainwindow_recording.cpp) ---------------------------------------------
  std::vector<std::string> get_selected_gestures();  // GUI thread: ticked names, in order
  void set_image(const QString& path);               // GUI thread: picture into the frame
  SampleRows sample_for_time();                      // job: rows for the recording time
  // Job: records each ticked gesture; says whether every one of them was recorded whole.
  bool record_selected_gestures();
  // Start recording: starts the recording job, or refuses with a console line while a
  // recording or a live test runs (only one stream at a time reaches the armband).
  void run_rec();
  // Stop recording (GUI thread): the gesture being recorded ends at once, keeping its
  // rows, and no later gesture starts.
  void stop_recording();
  // The Start/Stop recording button clicked: stops the recording that runs, or starts one.
  void recording_state_change();
  // GUI thread: true, with a console line saying that `what` is refused, while a
  // recording runs.
  bool refused_while_recording(const std::string& what);

  // --- training (mainwindow_training.cpp) -----------------------------------------------
  void train_model();  // Train Model clicked (GUI thread)
  // Drops the report of the model in use (GUI thread, session lock not held): a new
  // model is coming, or Reset data. Any report job still running is given up.
  void clear_model_report(const QString& why);

  // --- testing (mainwindow_testing.cpp) -------------------------------------------------
  void run_test();  // Start clicked: swaps the two buttons, starts start_test as a job
  // Job: the live test loop of run number `run`, claimed by run_test (see test_run_),
  // its decisions post-processed by `settings`.
  void start_test(std::uint64_t run, const ControlSettings& settings);
  void stop_test();          // Stop clicked (GUI thread): ends a live test or a Motion Test
  void show_test_stopped();  // GUI thread: Start open, Stop closed, the other tabs open

  // --- control and the Motion Test (mainwindow_motion_test.cpp) ----------------------------
  // The post-processing of the next live test or Motion Test (GUI thread).
  const ControlSettings& control_settings() const;
  void set_control_settings(const ControlSettings& settings);
  void motion_test_setup();  // Control, Motion Test...: asks for the settings, then runs it
  // GUI thread: starts a Motion Test of the trained gestures, or refuses with a console
  // line (a recording or a test runs, no trained model).
  void run_motion_test(const MotionTestChoice& choice);
  // Job: the Motion Test's stream (run number `run`), as start_test runs a live test.
  void start_motion_test(std::uint64_t run, const ControlSettings& settings, MotionTestRun& motion);
  // Job: the figures of a Motion Test that ran, to the console, the dialog and the store.
  void finish_motion_test(const MotionTestRun& motion);
  void show_motion_test_dialog();

  // --- export (mainwindow_export.cpp) ---------------------------------------------------
  void save_session();  // File, Save Session (GUI thread)
  // File, Export BDF+... (GUI thread): a file name asked for, then export_bdf_file.
  void export_bdf_dialog();
  // Writes the recordings, copied now, to the new file `path` on a job; one console line
  // says what was written or why nothing was.
  void export_bdf_file(const std::filesystem::path& path);

  // --- opening saved files (mainwindow_open.cpp) -----------------------------------------
  void open_session_dialog();  // File, Open Session: a raw file picked, then open_session
  void load_model_dialog();    // File, Load Model: a model file picked, then load_model
  // Reads the raw files of the picked file's save on a job and, when all of them read,
  // makes them the session's recordings (all or nothing), a session that has recorded
  // and neither trained nor tested. Refused while a recording or a live test runs, and
  // while the store holds rows that no save wrote.
  void open_session(const std::filesystem::path& picked);
  // Reads a model file on a job and makes it the classifier, with its feature columns
  // and class names. Refused while a live test runs.
  void load_model(const std::filesystem::path& path);

  // --- robot (mainwindow_robot.cpp) -----------------------------------------------------
  void react(int predicted_class);  // drives the EV3 for one prediction
  // Note: hides QWidget::move(int, int) on MainWindow; place the window with
  // QWidget::move explicitly.
  void move(int speed, int turn);
  // Job: links the robot for a test run started with "EV3" chosen, to the address typed
  // in the "EV3 MAC" field or, when it is empty, to settings_default.ev3_mac. The field
  // also takes the serial port of a paired brick (see ev3_port_name.h). On success
  // the link becomes myEV3, EV3_CONNECTED is set and "ev3 connected" printed; an invalid
  // address or a failed link gives one console line and nothing (no link).
  std::shared_ptr<ev3::RobotLink> link_ev3(const std::string& typed_address);
  // Job: the link figures of the stream that just ended (a gesture's recording, or a
  // run's with no gesture): one console line, a marker on the lab streams when the link
  // was damaged, and kept for the save. The port lock (for the figures) and the session
  // lock are taken one after the other, never together (mainwindow_recording.cpp).
  void report_link(StreamLink::Kind kind, const std::string& gesture);

  // --- members made at construction, in this order ----------------------------------------
  std::unique_ptr<QSystemTrayIcon> tray;  // no parent; white logo
  // The rows read by a recording or a live test, handed to the output graph; the
  // reading jobs push into it and never wait for the graph (signal_feed.h).
  std::shared_ptr<SignalFeed> signal_feed = std::make_shared<SignalFeed>();
  // The Lab Streaming Layer outlets (off unless switched on): the reading jobs push the
  // rows, the test job the decisions, and the handlers and jobs the markers.
  std::shared_ptr<LabStreams> lab_streams = std::make_shared<LabStreams>();
  OutputWindow* output_dialog = nullptr;           // child of the window, hidden until shown
  AboutWindow* about_dialog = nullptr;             // child of the window, hidden until shown
  ModelReportDialog* report_dialog = nullptr;      // child of the window, hidden until shown
  MotionTestDialog* motion_test_dialog = nullptr;  // child of the window, hidden until shown
  QThreadPool threadpool;                          // the window's own pool for the jobs

  ColumnList header_fsr = vemora::header_fsr;
  ColumnList header_gravity = vemora::header_gravity;
  ColumnList header_angular_velocity = vemora::header_angular_velocity;
  ColumnList header_linear_acceleration = vemora::header_linear_acceleration;
  ColumnList header_euler_angle = vemora::header_euler_angle;
  ColumnList header_imu = vemora::header_imu;
  ColumnList header = vemora::header;

  // A test loop is to go on: set by the test job, cleared by Stop and by closing.
  std::atomic<bool> TEST_ONGOING{false};
  // The flags below, and everything from data_struct on, are read and changed under
  // session_mutex_ only.
  bool RECORDING_FIRST = false;
  bool RECORDING_FINISHED = false;
  bool MODEL_TRAINED = false;
  bool TESTED = false;
  bool EV3_CONNECTED = false;

  const std::vector<std::string> ev3Gestures{"closed", "extension", "flexion", "straight"};
  const Settings settings_default{};

  // --- session state (under session_mutex_) ------------------------------------------------
  DataStruct data_struct;
  std::vector<std::string> selected_gestures;            // recording: last Start recording
  std::map<int, std::string> classification_definition;  // training: class -> gesture
  ColumnList chosen_data_header;                         // training: the feature columns

  // --- training (mainwindow_training.cpp) --------------------------------------------------
  // The classifier (scaler + RBF SVM): unfitted until the first Train Model, refitted in
  // place by each training, read by the test job for every window.
  GesturePipeline rbf_kernel_svm_clf;
  // What made rbf_kernel_svm_clf (model_provenance.h): set by each training, read from a
  // loaded model file that records it; nothing for one loaded from a file that does not.
  std::optional<ModelProvenance> model_provenance;
  // The cross-validation report of exactly the model in rbf_kernel_svm_clf, once the job
  // started by its training has made it; cleared by a new training and by Reset data.
  std::optional<ModelReport> model_report;
  // Advanced by each successful training and by Reset data: a report job whose number is
  // no longer the newest was made for a model that is gone, and its result is dropped.
  std::uint64_t model_generation_ = 0;

  // --- testing (mainwindow_testing.cpp) ----------------------------------------------------
  // The number of the newest test run. Each Start and each Stop advance it on the GUI
  // thread, and a run goes on only while its own number is the newest: a loop ended by
  // Stop never takes up reading again when the next Start sets TEST_ONGOING, and a run
  // whose job has not yet begun when Stop comes never begins.
  std::atomic<std::uint64_t> test_run_{0};
  // The run whose log data_struct.testing_data is (under session_mutex_); only that run
  // appends to it.
  std::uint64_t testing_data_run_ = 0;
  // Held by a test loop for its whole life, so that only one loop ever reads the port: a
  // new run waits here for the last pass of the run before it.
  std::mutex test_loop_mutex_;
  // Makes a run's start of the stream and Stop exclusive: either the run has started
  // when Stop comes (and Stop ends it), or it sees Stop and never starts.
  std::mutex test_control_mutex_;
  // Hooks for the window's tests; none in the program. Set before a test starts.
  LiveTestProbe* live_test_probe = nullptr;
  // A Motion Test runs: from its start (GUI thread) to the end of its job.
  std::atomic<bool> motion_test_running_{false};
  // The run number of the last Motion Test (GUI thread): its Stop leaves TESTED as it was.
  std::uint64_t motion_test_run_ = 0;

  // --- recording and opening (mainwindow_recording.cpp, mainwindow_open.cpp) --------------
  // Recording jobs started and not yet ended (at most one): a saved session is not opened
  // under it, nor is a second recording, Reset data or Train Model started. Raised by the
  // press and lowered on the GUI thread once the job's end is shown on the buttons.
  std::atomic<int> recordings_running_{0};
  // Stop recording was pressed for the recording that runs; cleared by each start.
  std::atomic<bool> recording_stop_requested_{false};
  // The buttons' own enabled states when the recording began (GUI thread only): its end
  // gives them back.
  bool reset_data_enabled_before_recording_ = true;
  bool train_model_enabled_before_recording_ = false;
  // A file (session or model) is being read by a job: a second one waits its turn.
  std::atomic<bool> file_loading_{false};
  // The recordings as the last save that wrote all their raw files found them, or as an
  // opened session brought them (under session_mutex_): when the store differs, it holds
  // rows that no save wrote, and Open Session refuses to replace them.
  RecordedRows saved_recordings_;

  // --- robot (mainwindow_robot.cpp) --------------------------------------------------------
  // The link made by the last run started with "EV3" chosen (under session_mutex_).
  std::shared_ptr<ev3::RobotLink> myEV3;
  // Makes the transport of a new robot link (under session_mutex_): Bluetooth RFCOMM in
  // the program, its connect ended by the window's closing; tests put a fake brick's
  // connector here.
  ev3::Ev3Connector ev3_connector = ev3::bluetooth_connector(
      ev3::default_connect_timeout, ev3::default_write_timeout, cancellation);
  // The same for a brick reached through a serial port by its name (under
  // session_mutex_); tests put their own port's connector here.
  ev3::Ev3PortConnector ev3_port_connector =
      ev3::serial_port_connector(ev3::default_write_timeout, cancellation);

  // The gesture catalogue: name -> {picture path}, in list order. Made at construction
  // and never changed, so it is read without a lock.
  GestureCatalogue gestures;

  std::mutex session_mutex_;

 private:
  void fill_gesture_list();
  void wire_signals();
  void show_output_dialog();
  void show_about_dialog();
  void show_report_dialog();
  // Job: the cross-validation of the model of `generation` on its training data.
  void make_model_report(std::uint64_t generation, const FeatureTable& data,
                         const std::vector<int>& labels, const std::map<int, std::string>& gestures,
                         const ModelProvenance& provenance);

  // Sets closing_, clears TEST_ONGOING, cancels the link's long waits (the connect scan,
  // a drain, the robot's connect), wakes pauses and GUI waits, and waits for the pool.
  void end_jobs();
  // The edge of every job: runs the body and absorbs whatever it throws.
  void run_job(const std::function<void()>& body) noexcept;

  // The Control menu's choice (GUI thread only); a run takes a copy at its Start.
  ControlSettings control_settings_;

  std::atomic<bool> closing_{false};
  std::mutex closing_mutex_;  // pairs with closing_cv_; guards no other state
  std::condition_variable closing_cv_;
};

// Adds File, Export BDF+... after Save Session when the build can write BDF+.
void add_bdf_export_action(MainWindow& window);

template <typename Read>
std::invoke_result_t<Read&> MainWindow::ask_gui(Read read) {
  using Result = std::invoke_result_t<Read&>;
  if (QThread::currentThread() == thread()) return read();
  check_not_closing();

  auto answer = std::make_shared<std::promise<Result>>();
  std::future<Result> future = answer->get_future();
  // Queued on the window: if the window goes first, the read is dropped, and the wait
  // below ends through closing_.
  QMetaObject::invokeMethod(
      this,
      [this, answer, read]() mutable {
        try {
          if constexpr (std::is_void_v<Result>) {
            read();
            answer->set_value();
          } else {
            answer->set_value(read());
          }
        } catch (...) {
          answer->set_exception(std::current_exception());
        }
        // Taking the lock before notifying cannot lose the wake-up of a waiter that has
        // just checked its condition.
        std::lock_guard<std::mutex> lock(closing_mutex_);
        closing_cv_.notify_all();
      },
      Qt::QueuedConnection);

  {
    std::unique_lock<std::mutex> lock(closing_mutex_);
    closing_cv_.wait(lock, [&] {
      return closing_.load() ||
             future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  }
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    throw JobCancelled();
  }
  return future.get();
}

}  // namespace vemora
