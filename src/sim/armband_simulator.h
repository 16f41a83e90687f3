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

struct ReplayRecording;

// The schedule leads until the wearer is prompted (ArmbandSimulator::prompt()).
enum class GestureSchedule {
  // The gesture index advances at each start of transmission after the first: gesture i
  // of a recording gets pattern i. "6" ends the session, so the next session's first
  // start carries `first_gesture` again.
  advance_on_start,
  // The gesture index cycles every `cycle_period` while streaming (for live tests). The
  // period counts streaming time only (frames sent times the frame period), across
  // starts and stops; "6" starts it over.
  cycle_while_streaming,
  // The gesture index stays at `first_gesture`.
  fixed,
};

// The most frames a second that the link carries: 250000 baud, ten bits a byte.
inline constexpr double link_frames_per_second_limit = 250000.0 / 10.0 / 208.0;

// The most gestures with patterns of their own; any two of them differ clearly on at
// least three sensors.
inline constexpr int max_gesture_count = 125;

struct SimulatorOptions {
  double frames_per_second = 50.0;  // up to link_frames_per_second_limit (about 120)
  GestureSchedule schedule = GestureSchedule::advance_on_start;
  int first_gesture = 0;
  int gesture_count = 8;  // patterns cycle modulo this count (1..max_gesture_count)
  std::chrono::milliseconds cycle_period{2000};
  std::uint32_t seed = 1;
  bool log_frames = true;  // keep frame_log(); long runs of the executable turn it off

  // Fault switches.
  std::optional<char> wrong_acknowledgement{};  // answer "0" with this byte instead
  bool silent = false;                          // never answer "0"
  int short_frame_every = 0;                    // every Nth frame is cut short (0: never)
  int short_frame_length = 104;                 // bytes a cut-short frame keeps (0..207)
  int nan_every = 0;                       // every Nth frame carries a NaN IMU float (0: never)
  int nan_imu_index = 0;                   // which of the twelve floats (0: GRAVITY_X at 160)
  int edge_every = 0;                      // every Nth frame: edge values in all twelve floats
  int vanish_after_frames = 0;             // close the pseudo-terminal after N frames (0: never)
  int stall_after_frames = 0;              // once, after N frames, send nothing for a while
  std::chrono::milliseconds stall_for{0};  // how long that outage lasts
  // A link that delays bytes without losing any: every Kth frame stops after its first N
  // bytes for S, then its rest follows, and the frames that fell due meanwhile come
  // right behind it (nothing is lost, the frame clock goes on).
  int mid_frame_stall_every = 0;                     // K (0: never)
  int mid_frame_stall_after_bytes = 100;             // N (1..207)
  std::chrono::milliseconds mid_frame_stall_for{0};  // S
  // Every sensor rests at this level (0..255) instead of the gesture's pattern.
  std::optional<int> fsr_level{};
  std::chrono::milliseconds keep_sending_after_stop{0};  // stream on for this long after "3"
  bool never_stop = false;                               // ignore "3" entirely ("6" still stops)

  // Frames on a fixed phase of the system's steady clock, as a share of the frame period
  // (0 <= phase < 1): synthetic frames are then due at the instants that lie this far into
  // a period counted from the clock's epoch. Two simulators at one rate and one phase send
  // in step; half a period apart they take turns. Measuring two readers on one processor
  // uses it, so that neither reader's wake-up rides on the other's. Unset: the pace counts
  // from each start of transmission.
  std::optional<double> pace_phase{};

  // The wearer, told a gesture through prompt(): it performs the prompted gesture from
  // `reaction_time` after the prompt on; it answers a share of prompts (`error_share`,
  // 0..1, drawn from a generator seeded by `seed`) with another gesture it performs; and
  // prompted with a gesture of `never_performs` (each 0..gesture_count-1) it keeps holding
  // what it held. An error share above 0 needs two gestures the wearer performs.
  std::chrono::milliseconds reaction_time{0};
  double error_share = 0.0;
  std::vector<int> never_performs{};

  // Replay (replay_recording.h): frames from saved recordings instead of synthetic ones.
  // Each start of transmission streams the next file in order (its index is the logged
  // gesture); after the last file a start streams nothing, or, with `replay_cycle`, the
  // first file again. "6" starts the order over. Frames are sent at the pace of the
  // files' time stamps, or at frames_per_second when `replay_paced_by_time` is false.
  const ReplayRecording* replay = nullptr;  // kept by the caller for the simulator's life
  bool replay_cycle = false;
  bool replay_paced_by_time = true;

  // Compiled out of line: where GCC 12 inlines the vector's destructor into the clean-up
  // of a table entry built with designated initializers (a test's case holding options),
  // it takes never_performs for unset and fails -Werror with -Wmaybe-uninitialized. The
  // options stay an aggregate; they are copied where they would have been moved.
  ~SimulatorOptions();
};

// Which gesture one sent frame carried, and its bytes as sent (fewer than 208 when it
// was cut short).
struct FrameLogEntry {
  std::chrono::steady_clock::time_point sent;
  int gesture;
  std::string bytes;
};

// The IMU values of an edge frame: the values a sensor gives only when something is odd,
// and the extremes of the float format. Edge frame n starts the list at position n, so
// every value visits every float.
std::vector<float> edge_imu_values();

// The first instant at or after `now` that lies `phase` (a share of `period`, 0 <= phase
// < 1) into a period of the steady clock counted from its epoch.
std::chrono::steady_clock::time_point next_instant_at_phase(
    std::chrono::steady_clock::time_point now, std::chrono::duration<double> period, double phase);

class ArmbandSimulator {
 public:
  // Opens the pseudo-terminal and starts serving it. Throws std::invalid_argument for
  // options out of range and std::system_error when the pseudo-terminal cannot be made.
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
  // The gesture the frames carry now: the schedule's, or the prompted wearer's.
  int current_gesture() const;
  bool streaming() const;
  // True once the pseudo-terminal is closed (vanish() or vanish_after_frames).
  bool vanished() const;

  // Closes the pseudo-terminal now, as if the device had gone; returns once it is closed.
  void vanish();

  // Sends nothing for `outage` from now on, as a link that stalls, then streams on.
  void stall(std::chrono::milliseconds outage);

  // Prompts the wearer with `gesture` (SimulatorOptions' wearer): from `reaction_time`
  // after the call on, the frames carry its answer (the prompted gesture, a wrong one, or
  // the one held). Until then they carry what they carried at the call, whatever the
  // schedule says; a later prompt within the reaction time replaces this one. From the
  // first prompt on, the wearer leads instead of the schedule, across starts, stops and
  // sessions, until release_prompt(). Callable from any thread while streaming. Throws
  // std::invalid_argument for a gesture outside 0..gesture_count-1, and std::logic_error
  // under replay, whose frames carry what was recorded.
  void prompt(int gesture);
  // The schedule leads the frames again; an answer still to come is dropped.
  void release_prompt();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Throws std::invalid_argument naming the first option out of range.
void validate(const SimulatorOptions& options);

}  // namespace vemora::sim
