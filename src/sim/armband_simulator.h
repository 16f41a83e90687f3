#pragma once
// A simulated armband behind a real pseudo-terminal. It speaks the armband protocol
// (acknowledgement on "0", streaming 208-byte frames on "2", "3" stops, "4" and "5" are
// taken silently, "6" ends the session) with synthetic but learnable signals.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemora::sim {

enum class GestureSchedule {
  // The gesture index advances at each start of transmission after the first: gesture i
  // of a recording gets pattern i.
  advance_on_start,
  // The gesture index cycles every `cycle_period` while streaming (for live tests).
  cycle_while_streaming,
  // The gesture index stays at `first_gesture`.
  fixed,
};

struct SimulatorOptions {
  double frames_per_second = 50.0;  // up to about 120, the link's limit at 250000 baud
  GestureSchedule schedule = GestureSchedule::advance_on_start;
  int first_gesture = 0;
  int gesture_count = 8;  // patterns cycle modulo this count
  std::chrono::milliseconds cycle_period{2000};
  std::uint32_t seed = 1;

  // Fault switches.
  std::optional<char> wrong_acknowledgement;  // answer "0" with this byte instead
  bool silent = false;                        // never answer "0"
  int short_frame_every = 0;                  // every Nth frame is cut short (0: never)
  int nan_every = 0;                          // every Nth frame carries a NaN IMU float (0: never)
  int vanish_after_frames = 0;                // close the pseudo-terminal after N frames (0: never)
  std::chrono::milliseconds keep_sending_after_stop{0};  // stream on for this long after "3"
  bool never_stop = false;                    // ignore "3" entirely
};

// Which gesture one sent frame carried.
struct FrameLogEntry {
  std::chrono::steady_clock::time_point sent;
  int gesture;
};

class ArmbandSimulator {
 public:
  explicit ArmbandSimulator(SimulatorOptions options = {});
  ~ArmbandSimulator();  // stops the simulator and closes the pseudo-terminal
  ArmbandSimulator(const ArmbandSimulator&) = delete;
  ArmbandSimulator& operator=(const ArmbandSimulator&) = delete;

  // The path of the port a host opens (a stable symlink or the pty's slave path).
  const std::string& port_path() const;

  // The command bytes received so far, in order.
  std::string received_commands() const;
  std::uint64_t frames_sent() const;
  std::vector<FrameLogEntry> frame_log() const;
  int current_gesture() const;
  bool streaming() const;

  // Closes the pseudo-terminal now, as if the device had gone.
  void vanish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemora::sim
