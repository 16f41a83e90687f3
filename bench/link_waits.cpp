// Measures two waits an operator feels, against armband simulators over real
// pseudo-terminals:
//   - Reset calibration during a recording at 120 frames/s: how long armband_reset_gain,
//     called from another thread, waits while a recording job reads frame after frame
//     (20 presses at irregular moments; median and worst);
//   - closing the window during a connect scan of two ports that never answer: how long
//     deleting the window takes, pressed in the first port's handshake pause (5 runs).
//
//   bench_link_waits [--presses N] [--closes N]
//
// The program's console lines are captured and dropped; the figures go to standard
// output, one "name: value" per line.
#include <fmt/format.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/armband/armband.h"
#include "core/console.h"
#include "mainwindow.h"
#include "sim/armband_simulator.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void print_figures(const std::string& name, const std::vector<double>& values) {
  fmt::print("{} median ms: {:.1f}\n", name, median(values));
  fmt::print("{} worst ms: {:.1f}\n", name, *std::max_element(values.begin(), values.end()));
  fmt::print("{} all ms: {:.1f}\n", name, fmt::join(values, " "));
}

// Keeps the extra-ports variable for one measurement.
void use_ports(const std::vector<std::string>& paths) {
  std::string value;
  for (const auto& path : paths) value += (value.empty() ? "" : ":") + path;
  ::setenv(vemora::extra_ports_variable, value.c_str(), 1);
}

std::vector<double> reset_gain_waits(int presses) {
  vemora::sim::SimulatorOptions options;
  options.frames_per_second = vemora::sim::link_frames_per_second_limit;
  options.log_frames = false;
  vemora::sim::ArmbandSimulator device(options);
  use_ports({device.port_path()});

  vemora::console::Capture quiet;
  vemora::Armband link;
  link.armband_connect();
  if (!link.port_is_open()) throw std::runtime_error("the simulator did not answer");
  link.armband_start_transmission();

  std::atomic<bool> recording{true};
  std::atomic<long> frames{0};
  std::thread recorder([&] {
    // The recording job: frames back to back, the port lock taken per read.
    while (recording) {
      if (link.armband_get_sample().size() == 20) ++frames;
    }
  });

  std::mt19937 random(7);
  std::uniform_int_distribution<int> gap_ms(40, 160);
  std::vector<double> waits;
  for (int i = 0; i < presses; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
    const auto start = Clock::now();
    link.armband_reset_gain();
    waits.push_back(milliseconds(Clock::now() - start));
    if (i % 5 == 4) quiet.clear();
  }
  recording = false;
  recorder.join();
  link.armband_end_transmission();
  fmt::print("frames read during the presses: {}\n", frames.load());
  return waits;
}

// Runs the event loop until `done` holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

std::vector<double> close_times_during_scan(int closes) {
  vemora::sim::SimulatorOptions silent;
  silent.silent = true;
  std::vector<double> times;
  for (int i = 0; i < closes; ++i) {
    vemora::sim::ArmbandSimulator first(silent), second(silent);
    use_ports({first.port_path(), second.port_path()});
    vemora::console::Capture quiet;
    auto* window = new vemora::MainWindow;
    window->run_connect();
    if (!wait_until([&] { return first.received_commands() == "0"; }, 10s))
      throw std::runtime_error("the scan did not reach the first port");
    // Into the handshake's pause, where the old scan slept.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    delete window;
    times.push_back(milliseconds(Clock::now() - start));
    fmt::print("close {}: second port handshaken: {}\n", i + 1,
               second.received_commands().empty() ? "no" : "yes");
  }
  return times;
}

int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  try {
    print_figures("reset calibration wait at 120 frames/s",
                  reset_gain_waits(option(argc, argv, "--presses", 20)));
    print_figures("window close during a scan of two silent ports",
                  close_times_during_scan(option(argc, argv, "--closes", 5)));
  } catch (const std::exception& error) {
    fmt::print(stderr, "bench_link_waits: {}\n", error.what());
    return 1;
  }
  return 0;
}
