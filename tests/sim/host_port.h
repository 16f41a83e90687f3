#pragma once
// The host side of the simulator's port in tests: a plain descriptor in raw mode, with
// reads bounded by a total time, and a tiny decoder of the 208-byte frame.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "support/eventually.h"

namespace vemora::sim::testing {

using namespace std::chrono_literals;

class HostPort {
 public:
  // Opens `path` read-write in raw mode; fails the test (throws) if it cannot.
  explicit HostPort(const std::string& path);
  ~HostPort();
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  void write(std::string_view bytes);
  // Up to `n` bytes, returning early only when `n` arrived or `timeout` has passed.
  std::string read(std::size_t n, std::chrono::milliseconds timeout);
  // Everything that arrives within `duration`.
  std::string read_for(std::chrono::milliseconds duration);
  // Reads until nothing arrived for `quiet` (at most `limit` in all); returns the bytes.
  std::string read_until_quiet(std::chrono::milliseconds quiet,
                               std::chrono::milliseconds limit = 3000ms);
  // Reads until the port reports a hang-up or an error (true), or `timeout` passes
  // (false); `received` collects the bytes that came before.
  bool wait_for_hangup(std::chrono::milliseconds timeout, std::string* received = nullptr);

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The simulator acts on its own thread: tests wait for what it does.
using vemora::testing::eventually;

// Opens `path` the way a host does: true if open() succeeds (the descriptor is closed).
bool can_open(const std::string& path);

struct Frame {
  std::array<std::array<int, 8>, 20> fsr{};  // [sample][sensor]
  std::array<float, 12> imu{};
};

// Decodes 208 bytes: byte 8s+k is sensor k of sample s, then twelve little-endian floats.
Frame decode_frame(std::string_view bytes);

// The mean of each sensor over the 20 samples.
std::array<double, 8> sensor_means(const Frame& frame);

// The gesture (0..count-1) whose FSR pattern lies nearest to the frame's sensor means.
int nearest_gesture(const Frame& frame, int count);

}  // namespace vemora::sim::testing
