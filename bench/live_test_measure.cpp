// Measures a live test on the real window against an armband on VEMORA_EXTRA_PORTS (the
// simulator executable at its top rate, started by scripts/measure_live_test.sh): the
// CPU time the process uses per second of streaming (console lines, the GUI thread and
// the pictures included), the windows classified, and the delay from a window being
// classified to its picture being set.
//
//   bench_live_test_measure [--seconds S] [--graph] [--record-seconds R]
//                           [--save-model FILE] [--phase-file FILE]
//                           [--vote N] [--reject T]
//
// (default 30 s, graph closed, no recording). --record-seconds measures a recording of
// one gesture first; --save-model writes the trained model once it is trained, before
// anything is measured; --phase-file gets a line "recording" or "testing" when that
// measurement starts, so that a script can measure something else over the same time.
//
// --vote and --reject turn on the post-processing of the live decisions (a majority vote
// over the last N, rejection below margin T), as the Control menu does, so that its cost
// is part of the figures; the program's own "Control (...)" console line at Stop then
// gives the decisions, the share rejected and the instability before and after the vote.
//
// --graph opens the output graph (View, "Output graph") before the test, so that it
// draws the live stream ten times a second throughout; its figures then include the
// graph's drawing, and the points the graph's hand-over dropped are printed.
//
// Everything is watched from outside the window: the classification time is the log
// row's own time stamp, taken right after the prediction; the picture is seen set by
// looking at the picture frame after every event the application delivers (the job
// hands the picture to the GUI thread as one queued call). The frames received are
// counted by the script from the program's own "Data length" console lines.
//
// The session before the test is made as the operator makes it: Connect, Calibrate,
// four gestures recorded for 2 s each, Train Model. The program's console lines go to
// standard output (redirect it to a file: a terminal would cost more than the program);
// the figures go to standard error, one "name: value" per line.
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "application_font.h"
#include "core/armband/frame.h"
#include "core/session/data_struct.h"
#include "dark_style.h"
#include "mainwindow.h"
#include "output_window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Notes when the picture frame changes, from outside the window: after each event the
// application delivers, it compares the frame's picture with the one it saw last. A
// picture is set only when the predicted class changes, so the window behind each
// change is the first log row, after the one behind the change before, whose class
// differs from that row's class. The delay is taken from that row's time stamp.
class PictureWatch : public QApplication {
 public:
  using QApplication::QApplication;

  // Empties the picture frame first, so that the test's first picture is a change even
  // when it is the one the recording left there.
  void watch(vemora::MainWindow* window) {
    window_ = window;
    window_->labelImageFrame->clear();
    last_key_ = picture_key();
  }
  void stop() { window_ = nullptr; }
  const std::vector<double>& delays_ms() const { return delays_; }

  bool notify(QObject* receiver, QEvent* event) override {
    const bool handled = QApplication::notify(receiver, event);
    if (window_ != nullptr && event->type() == QEvent::MetaCall) check_picture();
    return handled;
  }

 private:
  // A null picture (an empty frame) has the key 0.
  qint64 picture_key() const {
    return window_->labelImageFrame->pixmap(Qt::ReturnByValue).cacheKey();
  }

  void check_picture() {
    const qint64 key = picture_key();
    if (key == last_key_) return;
    last_key_ = key;
    const double now = vemora::wall_clock_seconds();
    std::lock_guard lock(window_->session_mutex_);
    const auto& log = window_->data_struct.testing_data;
    std::size_t row = cause_ ? *cause_ + 1 : 0;
    if (cause_) {
      const double shown = class_of(log[*cause_]);
      while (row < log.size() && class_of(log[row]) == shown) ++row;
    }
    if (row >= log.size()) return;  // not a change of the test's own (cannot happen)
    cause_ = row;
    delays_.push_back(1e3 * (now - log[row].back()));
  }

  // A log row ends with the predicted class and the time stamp.
  static double class_of(const vemora::TestingRow& row) { return row[row.size() - 2]; }

  vemora::MainWindow* window_ = nullptr;
  qint64 last_key_ = 0;
  std::optional<std::size_t> cause_;
  std::vector<double> delays_;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of each thread of the process by its name (threads of one name summed):
// the scheduler's own count of the time on a processor (schedstat, in nanoseconds) where
// the kernel keeps it, else user and system time from stat, which are counted in clock
// ticks and sampled, too coarse for threads that wake for a few microseconds at a time.
std::map<std::string, double> cpu_by_thread() {
  std::map<std::string, double> cpu;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu_ns = 0.0;
    if (schedstat >> on_cpu_ns) {
      cpu[name] += on_cpu_ns / 1e9;
      continue;
    }
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // After the name: state is field 3 of stat; utime and stime are fields 14 and 15.
    if (fields.size() < 13) continue;
    cpu[name] += (std::stod(fields[11]) + std::stod(fields[12])) / tick;
  }
  return cpu;
}

// Runs the event loop until `done` holds or `limit` passes; polls every 20 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || Clock::now() >= deadline) loop.quit();
  });
  poll.start(20);
  if (!done()) loop.exec();
  return done();
}

void run_for(std::chrono::milliseconds time) {
  QEventLoop loop;
  // A precise timer: a coarse one may fire 5 % early.
  QTimer::singleShot(static_cast<int>(time.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

bool jobs_done(vemora::MainWindow& window, std::chrono::milliseconds limit) {
  return wait_until([&] { return window.threadpool.activeThreadCount() == 0; }, limit);
}

void fail(const std::string& why) {
  fmt::print(stderr, "live_test_measure: {}\n", why);
  std::exit(1);
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// The session before the test: Connect, Calibrate, four gestures recorded, Train Model.
void prepare(vemora::MainWindow& window) {
  window.run_connect();
  if (!wait_until([&] { return window.labelConnectionStatus->text() == "Connected"; }, 30s)) {
    fail("the armband did not connect (is VEMORA_EXTRA_PORTS set to the simulator's port?)");
  }
  jobs_done(window, 10s);
  window.run_calibrate();
  jobs_done(window, 10s);
  if (!window.tabRecord->isEnabled()) fail("the calibration did not complete");

  const std::vector<std::string> wanted{"closed", "extension", "flexion", "straight"};
  for (QTreeWidgetItemIterator item(window.treeWidgetGestures); *item != nullptr; ++item) {
    const bool tick =
        std::find(wanted.begin(), wanted.end(), (*item)->text(0).toStdString()) != wanted.end();
    (*item)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
  }
  window.recordingLineEdit->setText("2");
  window.run_rec();
  jobs_done(window, 60s);
  window.train_model();
  if (!window.tabTesting->isEnabled()) fail("the training did not complete");
}

}  // namespace

// CPU used per second of streaming between two samples, in total and per thread.
void print_cpu(const std::string& what, double cpu_used, double streamed,
               const std::map<std::string, double>& threads_before,
               const std::map<std::string, double>& threads_after) {
  fmt::print(stderr, "{}cpu seconds per second of streaming: {:.4f}\n", what, cpu_used / streamed);
  for (const auto& [name, after] : threads_after) {
    const auto before = threads_before.find(name);
    const double used = after - (before != threads_before.end() ? before->second : 0.0);
    if (used > 0.0) fmt::print(stderr, "  thread {}: {:.4f} s/s\n", name, used / streamed);
  }
}

// Says that a measurement starts, for a script that measures alongside.
void note_phase(const std::string& phase_file, const char* phase) {
  if (phase_file.empty()) return;
  std::ofstream out(phase_file, std::ios::app);
  out << phase << '\n';
}

// One more recording of one gesture for `seconds`, timed: the recording's share of the
// measurement.
void measure_recording(vemora::MainWindow& window, int seconds, const std::string& phase_file) {
  for (QTreeWidgetItemIterator item(window.treeWidgetGestures); *item != nullptr; ++item) {
    (*item)->setCheckState(0, (*item)->text(0) == "closed" ? Qt::Checked : Qt::Unchecked);
  }
  window.recordingLineEdit->setText(QString::number(seconds));
  note_phase(phase_file, "recording");
  const auto threads_before = cpu_by_thread();
  const double cpu_before = cpu_seconds();
  const auto started = Clock::now();
  window.run_rec();
  // Sleep through the recording time before polling for the job's end: the poll's
  // wake-ups, 50 a second, would be counted as the program's.
  run_for(std::chrono::seconds(seconds));
  jobs_done(window, 30s);
  const double cpu_used = cpu_seconds() - cpu_before;
  const double streamed = std::chrono::duration<double>(Clock::now() - started).count();
  fmt::print(stderr, "recording seconds: {:.2f}\n", streamed);
  print_cpu("recording ", cpu_used, streamed, threads_before, cpu_by_thread());
}

int main(int argc, char** argv) {
  int seconds = 30;
  bool graph = false;
  int record_seconds = 0;
  std::string model_path;
  std::string phase_file;
  vemora::ControlSettings control;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (argument == "--graph") {
      graph = true;
    } else if (argument == "--record-seconds" && i + 1 < argc) {
      record_seconds = std::atoi(argv[++i]);
    } else if (argument == "--save-model" && i + 1 < argc) {
      model_path = argv[++i];
    } else if (argument == "--phase-file" && i + 1 < argc) {
      phase_file = argv[++i];
    } else if (argument == "--vote" && i + 1 < argc) {
      control.vote_length = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    } else if (argument == "--reject" && i + 1 < argc) {
      control.reject_below = std::atof(argv[++i]);
    } else {
      fmt::print(stderr,
                 "usage: {} [--seconds S] [--graph] [--record-seconds R] [--save-model FILE] "
                 "[--phase-file FILE] [--vote N] [--reject T]\n",
                 argv[0]);
      return 2;
    }
  }
  if (seconds <= 0) fail("--seconds must be a positive whole number");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  vemora::use_forms_font_dpi();
  PictureWatch application(argc, argv);
  // The program's own look: the graph draws as it does for the operator.
  vemora::apply_application_font(application);
  vemora::apply_dark_style(application);
  auto* window = new vemora::MainWindow;
  window->show();
  prepare(*window);
  if (!model_path.empty()) window->rbf_kernel_svm_clf.save(model_path);
  if (record_seconds > 0) {
    run_for(500ms);  // the recording's commands in their own simulator reports
    measure_recording(*window, record_seconds, phase_file);
  }

  // The simulator reports its frame count for each command at its next 0.2 s tick: a
  // pause keeps the last recording's end and the test's start in different reports.
  run_for(500ms);

  if (graph) window->actionShow_output->trigger();
  window->set_control_settings(control);
  application.watch(window);
  note_phase(phase_file, "testing");
  const auto threads_before = cpu_by_thread();
  const double cpu_before = cpu_seconds();
  const auto started = Clock::now();
  window->run_test();
  run_for(std::chrono::seconds(seconds));
  const double cpu_used = cpu_seconds() - cpu_before;
  const double streamed = std::chrono::duration<double>(Clock::now() - started).count();
  const auto threads_after = cpu_by_thread();
  window->stop_test();
  jobs_done(*window, 10s);
  application.stop();

  const std::vector<double>& delays = application.delays_ms();
  std::size_t log_rows = 0;
  {
    std::lock_guard lock(window->session_mutex_);
    log_rows = window->data_struct.testing_data.size();
  }
  fmt::print(stderr, "seconds streamed: {:.2f}\n", streamed);
  fmt::print(stderr, "output graph: {}\n", graph ? "shown" : "closed");
  fmt::print(stderr, "post-processing: {}\n", control.description());
  if (graph) {
    fmt::print(stderr, "graph points dropped by the hand-over: {}\n",
               window->output_dialog->points_lost());
  }
  fmt::print(stderr, "windows classified: {}\n", log_rows);
  fmt::print(stderr, "windows per second: {:.1f}\n", static_cast<double>(log_rows) / streamed);
  print_cpu("", cpu_used, streamed, threads_before, threads_after);
  // A picture is set when the predicted gesture changes (the frame already shows it
  // otherwise): the delays are those of the changes.
  fmt::print(stderr, "pictures set: {}\n", delays.size());
  fmt::print(stderr, "picture delay median ms: {:.3f}\n", percentile(delays, 0.5));
  fmt::print(stderr, "picture delay p99 ms: {:.3f}\n", percentile(delays, 0.99));
  fmt::print(stderr, "picture delay worst ms: {:.3f}\n",
             delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));

  delete window;  // ends its jobs first
  return 0;
}
