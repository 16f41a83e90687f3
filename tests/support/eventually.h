#pragma once
// Waiting for what another thread (the simulator, a job) does, rather than for a fixed
// time: the bound only keeps a fault from hanging the run, and no time is asserted.
#include <chrono>
#include <thread>

namespace vemora::testing {

// Waits until `holds()` (true) or `within` passed (false).
template <typename Predicate>
bool eventually(Predicate holds, std::chrono::milliseconds within = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vemora::testing
