// A lab's recorder in miniature, for measuring the program's Lab Streaming Layer outlets:
// inlets on the rows, the decisions and the markers (found on this machine), pulled
// until the program closes its outlets, then the figures:
//   - the latency of each row from the read that handed it out (its `t` column, the
//     host's wall clock at that read) to its arrival at this inlet (the same clock):
//     median, 95th percentile and worst;
//   - rows, decisions and markers received; the rows' stamp steps (median, least, most).
//
//   bench_lab_stream_inlet [--wait S]
//
// --wait: how long to look for the rows stream (default 60 s). Run it inside the loopback namespace
// (scripts/in-loopback-namespace.sh), as scripts/measure_live_test.sh --lsl does.
#include <fmt/format.h>
#include <lsl_cpp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/armband/columns.h"
#include "core/lab_streams/stream_layout.h"

namespace {

using namespace vemora;

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double quantile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(share * double(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

std::unique_ptr<lsl::stream_inlet> inlet_on(std::string_view name, double wait) {
  const auto found = lsl::resolve_stream("name='" + std::string(name) + "'", 1, wait);
  if (found.empty()) return nullptr;
  // Not recovered: a pull fails once the program has closed the outlet, which ends the
  // measurement.
  auto inlet = std::make_unique<lsl::stream_inlet>(found.front(), 360, 0, false);
  inlet->open_stream(wait);
  return inlet;
}

int measure(double wait) {
  // The rows' inlet last: rows that waited in it while the others were looked for would
  // count that wait as latency.
  const auto decisions = inlet_on(lab_streams::decisions_stream.name, wait);
  const auto markers = inlet_on(lab_streams::markers_stream.name, 5.0);
  const auto rows = inlet_on(lab_streams::rows_stream.name, 5.0);
  if (!rows) {
    fmt::print(stderr, "no stream '{}' within {} s\n", lab_streams::rows_stream.name, wait);
    return 1;
  }
  fmt::print(stderr, "inlets open\n");

  std::vector<double> latencies;
  std::vector<double> stamps;
  std::size_t decision_count = 0;
  std::vector<std::string> marker_texts;
  std::vector<double> chunk(column_count * 512);
  std::vector<double> chunk_stamps(512);
  std::vector<std::string> text;
  try {
    for (;;) {
      // A chunk pull with a time-out waits for a full buffer: the first row is waited for
      // alone, and what came with it is taken at once.
      const double first = rows->pull_sample(chunk.data(), int32_t(column_count), 0.05);
      double arrived = wall_seconds();
      if (first != 0.0) {
        latencies.push_back(arrived - chunk[t_column]);
        stamps.push_back(first);
      }
      const std::size_t values = rows->pull_chunk_multiplexed(
          chunk.data(), chunk_stamps.data(), chunk.size(), chunk_stamps.size(), 0.0);
      arrived = wall_seconds();
      for (std::size_t i = 0; i < values / column_count; ++i) {
        latencies.push_back(arrived - chunk[i * column_count + t_column]);
        stamps.push_back(chunk_stamps[i]);
      }
      while (decisions && decisions->pull_sample(text, 0.0) != 0.0) ++decision_count;
      while (markers && markers->pull_sample(text, 0.0) != 0.0) marker_texts.push_back(text.at(0));
    }
  } catch (const lsl::lost_error&) {
    // The program has closed its outlets.
  }
  // What the other inlets still hold (their outlets went with the rows').
  try {
    while (decisions && decisions->pull_sample(text, 0.0) != 0.0) ++decision_count;
    while (markers && markers->pull_sample(text, 0.0) != 0.0) marker_texts.push_back(text.at(0));
  } catch (const lsl::lost_error&) {
  }

  std::vector<double> steps;
  for (std::size_t i = 1; i < stamps.size(); ++i) steps.push_back(stamps[i] - stamps[i - 1]);
  fmt::print("rows received: {}\n", latencies.size());
  fmt::print(
      "latency from the read to the inlet: median {:.3f} ms, 95th percentile {:.3f} ms, "
      "worst {:.3f} ms\n",
      quantile(latencies, 0.5) * 1e3, quantile(latencies, 0.95) * 1e3,
      (latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end())) * 1e3);
  if (!steps.empty()) {
    fmt::print("stamp steps: median {:.4f} ms, least {:.4f} ms, most {:.4f} ms\n",
               quantile(steps, 0.5) * 1e3, *std::min_element(steps.begin(), steps.end()) * 1e3,
               *std::max_element(steps.begin(), steps.end()) * 1e3);
  }
  const auto back =
      std::count_if(steps.begin(), steps.end(), [](double step) { return step <= 0.0; });
  fmt::print("stamps not after the one before: {}\n", back);
  fmt::print("decisions received: {}\n", decision_count);
  fmt::print("markers received: {}", marker_texts.size());
  for (const std::string& marker : marker_texts) fmt::print("\n  {}", marker);
  fmt::print("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double wait = 60.0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--wait" && i + 1 < argc) {
      wait = std::atof(argv[++i]);
    } else {
      fmt::print(stderr, "usage: {} [--wait S]\n", argv[0]);
      return 2;
    }
  }
  try {
    return measure(wait);
  } catch (const std::exception& error) {
    fmt::print(stderr, "{}\n", error.what());
    return 1;
  }
}
