// The floor the program is measured against: the least a reader of the armband's stream
// must do. Same port layer, same frame decoding and, when testing, the same 75-row windows
// every 50 rows classified by the same pipeline; no console, no window, no jobs, no
// locks. It prints the CPU time it used per second of streaming.
//
//   bench_floor_reader --port PATH --seconds S (--record | --test MODEL_FILE)
//
// --record keeps every decoded row, as a recording does; --test classifies the windows
// with the model file (the one the program under measurement trained, so both classify
// with the same support vectors). The figures go to standard output, "name: value".
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/armband/frame.h"
#include "core/armband/serial_port.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/live_window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace vemora;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

[[noreturn]] void fail(const std::string& why) {
  fmt::print(stderr, "floor_reader: {}\n", why);
  std::exit(1);
}

struct Options {
  std::string port;
  int seconds = 30;
  std::optional<std::string> model;  // set: test, else record
};

Options parse(int argc, char** argv) {
  Options options;
  bool mode_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--port" && i + 1 < argc) {
      options.port = argv[++i];
    } else if (argument == "--seconds" && i + 1 < argc) {
      options.seconds = std::atoi(argv[++i]);
    } else if (argument == "--record") {
      mode_given = true;
    } else if (argument == "--test" && i + 1 < argc) {
      options.model = argv[++i];
      mode_given = true;
    } else {
      fail("usage: bench_floor_reader --port PATH --seconds S (--record | --test MODEL_FILE)");
    }
  }
  if (options.port.empty() || options.seconds <= 0 || !mode_given) fail("missing options");
  return options;
}

// The window loop of a live test, without log, console or pictures.
struct Classifier {
  GesturePipeline pipeline;
  std::vector<std::size_t> columns;
  SampleRows buffer;
  std::vector<double> rms;
  std::size_t windows = 0;

  void add(const FrameRows& rows) {
    buffer.insert(buffer.end(), rows.begin(), rows.end());
    while (buffer.size() >= live_window_length) {
      window_rms(std::span(buffer.data(), live_window_length), columns, rms);
      if (pipeline.predict(rms)) ++windows;
      buffer.erase(buffer.begin(), buffer.begin() + 50);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  std::optional<Classifier> classifier;
  if (options.model) {
    classifier.emplace();
    classifier->pipeline = GesturePipeline::load(*options.model);
    classifier->columns = column_indices(classifier->pipeline.feature_names());
    classifier->rms.resize(classifier->columns.size());
  }

  SerialPort port;
  port.set_port(options.port);
  port.open();
  port.reset_input_buffer();
  port.write("2", 1);

  SampleRows recorded;
  std::size_t frames = 0;
  std::size_t short_reads = 0;
  const double cpu_before = cpu_seconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(options.seconds);
  while (Clock::now() < end) {
    const std::string bytes = port.read(frame_size);
    if (bytes.size() != frame_size) {
      ++short_reads;
      continue;
    }
    ++frames;
    const FrameRows rows =
        decode_frame(FrameBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), frame_size));
    if (classifier) {
      classifier->add(rows);
    } else {
      recorded.insert(recorded.end(), rows.begin(), rows.end());
    }
  }
  const double cpu_used = cpu_seconds() - cpu_before;
  const double streamed = std::chrono::duration<double>(Clock::now() - start).count();
  port.write("3", 1);
  std::this_thread::sleep_for(50ms);
  port.reset_input_buffer();
  port.close();

  fmt::print("mode: {}\n", classifier ? "test" : "record");
  fmt::print("seconds streamed: {:.2f}\n", streamed);
  fmt::print("frames read: {}\n", frames);
  fmt::print("short reads: {}\n", short_reads);
  fmt::print("rows kept: {}\n", recorded.size());
  fmt::print("windows classified: {}\n", classifier ? classifier->windows : 0);
  fmt::print("cpu seconds per second of streaming: {:.5f}\n", cpu_used / streamed);
  return 0;
}
