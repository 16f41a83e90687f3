// Measures what one redraw of the output graph costs the GUI thread: the real window,
// shown (offscreen unless QT_QPA_PLATFORM says otherwise) with the program's dark style
// and font, fed through its hand-over as the armband feeds it at its top rate (120
// frames a second of 20 rows, the simulator's frames), ten seconds of stream in view.
//
//   bench_graph_redraw [--redraws N] [--group G]     (default 300 redraws, group 0: FMG)
//
// Each redraw is one timer tick's worth of work done by hand: a tenth of a second of
// frames pushed into the feed, the window's update, and the events that paint it. The
// figure is the GUI thread's CPU time per redraw (the thread's own clock, so the
// neighbours' load counts as little as it can), with the paints the canvas received as a
// check that every redraw was painted. It prints "name: value" lines.
#include <fmt/format.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <array>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "application_font.h"
#include "core/armband/frame.h"
#include "dark_style.h"
#include "output_window.h"
#include "signal_feed.h"
#include "sim/frame_synthesizer.h"

namespace {

constexpr double frame_seconds = 1.0 / 120.0;
constexpr int frames_per_redraw = 12;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// The simulator's stream, as the program decodes it: four gestures taking turns every
// two seconds, as in scripts/measure_live_test.sh.
class StreamMaker {
 public:
  vemora::SampleRows next_frame() {
    const double t = start_ + frame_seconds * static_cast<double>(frame_);
    const int gesture = static_cast<int>(static_cast<double>(frame_) * frame_seconds / 2.0) % 4;
    ++frame_;
    const vemora::sim::FrameBytes bytes = synthesizer_.next_frame(gesture);
    const vemora::FrameRows decoded = vemora::decode_frame(vemora::FrameBytes(bytes));
    vemora::SampleRows rows(decoded.begin(), decoded.end());
    for (vemora::SampleRow& row : rows) row[vemora::t_column] = t;
    return rows;
  }

 private:
  vemora::sim::FrameSynthesizer synthesizer_{1, 120.0};
  double start_ = 1.7e9;
  long frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int redraws = 300;
  int group = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--redraws" && i + 1 < argc) {
      redraws = std::atoi(argv[++i]);
    } else if (argument == "--group" && i + 1 < argc) {
      group = std::atoi(argv[++i]);
    } else {
      fmt::print(stderr, "usage: {} [--redraws N] [--group 0..4]\n", argv[0]);
      return 2;
    }
  }
  if (redraws <= 0 || group < 0 || group > 4) {
    fmt::print(stderr, "bench_graph_redraw: --redraws must be positive, --group 0 to 4\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  vemora::use_forms_font_dpi();
  QApplication application(argc, argv);
  vemora::apply_application_font(application);
  vemora::apply_dark_style(application);

  auto feed = std::make_shared<vemora::SignalFeed>();
  vemora::OutputWindow window(nullptr, feed);
  PaintCounter counter;
  window.canvas->installEventFilter(&counter);
  const std::array<void (vemora::OutputWindow::*)(), 5> choose = {
      &vemora::OutputWindow::set_fsr, &vemora::OutputWindow::set_gravity,
      &vemora::OutputWindow::set_angular_velocity, &vemora::OutputWindow::set_linear_acceleration,
      &vemora::OutputWindow::set_euler_angles};
  (window.*choose[static_cast<std::size_t>(group)])();
  window.show();
  window.timer.stop();  // the ticks are driven by hand below

  // The frames are made first and pushed outside the timed part: in the program the
  // reading thread pushes them.
  StreamMaker stream;
  std::vector<vemora::SampleRows> frames(frames_per_redraw);
  double cpu = 0.0;
  double wall = 0.0;
  const auto redraw = [&] {
    for (vemora::SampleRows& frame : frames) frame = stream.next_frame();
    for (const vemora::SampleRows& frame : frames)
      feed->push(frame, frame.front()[vemora::t_column]);
    const double cpu_before = thread_cpu_seconds();
    const double wall_before = wall_seconds();
    window.update_plot_data();
    // The queued replot, then the paint it asks for.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    cpu += thread_cpu_seconds() - cpu_before;
    wall += wall_seconds() - wall_before;
  };
  // Ten seconds of stream first: the view is full, as in a live test.
  const int warm_up = static_cast<int>(vemora::OutputWindow::shown_seconds * 10.0) + 10;
  for (int i = 0; i < warm_up; ++i) redraw();

  const int paints_before = counter.paints;
  cpu = 0.0;
  wall = 0.0;
  for (int i = 0; i < redraws; ++i) redraw();

  fmt::print("redraws: {}\n", redraws);
  fmt::print("canvas paints: {}\n", counter.paints - paints_before);
  fmt::print("plot size: {} x {}\n", window.canvas->width(), window.canvas->height());
  fmt::print("GUI thread cpu ms per redraw: {:.3f}\n", 1e3 * cpu / redraws);
  fmt::print("wall ms per redraw: {:.3f}\n", 1e3 * wall / redraws);
  fmt::print("cpu seconds per second at 10 redraws a second: {:.4f}\n", 10.0 * cpu / redraws);
  fmt::print("graph points dropped by the hand-over: {}\n", window.points_lost());
  return 0;
}
