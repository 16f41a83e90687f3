#pragma once
// Inlets on the program's outlets, for the tests: found by stream name on this machine
// (the tests run in a namespace with loopback alone, see loopback_only.cpp), connected
// before anything is pushed, and read out until a count is reached or time is up.
#include <lsl_cpp.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/lab_streams/lab_streams.h"

namespace vemora::testing {

template <typename Value>
struct Pulled {
  std::vector<std::vector<Value>> samples;
  std::vector<double> stamps;
};

// An inlet on the stream named `name` made after `made_after` (LSL clock: the outlets
// of an earlier test, gone, may still answer a query for a moment), its connection open;
// nothing when no such stream is found within `wait_seconds`.
inline std::unique_ptr<lsl::stream_inlet> open_inlet(std::string_view name, double made_after,
                                                     double wait_seconds = 10.0) {
  const std::string query =
      "name='" + std::string(name) + "' and created_at>" + std::to_string(made_after);
  const std::vector<lsl::stream_info> found = lsl::resolve_stream(query, 1, wait_seconds);
  if (found.empty()) return nullptr;
  auto inlet = std::make_unique<lsl::stream_inlet>(found.front());
  inlet->open_stream(wait_seconds);
  return inlet;
}

// Waits (10 s at most) until the outlets serve an inlet on each of `streams`: pushed
// before, a sample would reach no one.
inline bool served(const LabStreams& outlets, std::initializer_list<LabStreams::Stream> streams) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const LabStreams::Stream stream : streams) {
    while (!outlets.has_consumers(stream)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

// Samples from `inlet` until `count` have come (or, with no count, until none comes for
// `quiet`), or `deadline` passes.
template <typename Value>
Pulled<Value> pull(lsl::stream_inlet& inlet, std::optional<std::size_t> count,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10),
                   double quiet_seconds = 0.5) {
  Pulled<Value> pulled;
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::vector<Value> sample;
  while (std::chrono::steady_clock::now() < end) {
    if (count && pulled.samples.size() >= *count) break;
    const double stamp = inlet.pull_sample(sample, count ? 0.2 : quiet_seconds);
    if (stamp == 0.0) {
      if (!count) break;
      continue;
    }
    pulled.samples.push_back(sample);
    pulled.stamps.push_back(stamp);
  }
  return pulled;
}

// The texts of string samples of one channel (the markers).
inline std::vector<std::string> first_channel(const Pulled<std::string>& pulled) {
  std::vector<std::string> texts;
  for (const auto& sample : pulled.samples) texts.push_back(sample.at(0));
  return texts;
}

}  // namespace vemora::testing
