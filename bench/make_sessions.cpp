// A synthetic data set of many saved sessions, for running evaluations at scale without an
// armband: N sessions of G gestures, each written as Save Session writes a recording's raw
// files (save_session, so the very writer, names and safe write), under a stamp of its own
// (consecutive minutes) and from a simulator seed of its own.
//
//   cmake --build build --target bench_make_sessions
//   build/bench/bench_make_sessions FOLDER [SESSIONS [GESTURES [SECONDS]]]
//
// Defaults: 40 sessions of 4 gestures, 5 s each at the armband's 50 frames (1000 rows) a
// second. FOLDER is made when missing and must hold no files: a save never replaces a
// file, so a second run into the same folder would put every session into <stamp>save_2/.
//
// The frames come from the simulator's FrameSynthesizer. Every session is another
// "wearer", since sessions that differ only by their noise would make leave-one-session-
// out trivially right: the band sits turned by part of a sensor's width (each sensor
// reads a mix of its own place and its neighbour's), each sensor presses with its own
// gain, the wearer performs each gesture a little differently (an offset per gesture and
// sensor), and holds the forearm at a pose of its own (roll and pitch offsets, with the
// gravity vector turned to match). One line per session says what its wearer was.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "core/console.h"
#include "core/session/save_session.h"
#include "core/session/session_file_names.h"
#include "sim/frame_synthesizer.h"

namespace {

using namespace vemora;

constexpr double frames_per_second = 50.0;  // the armband's rate: 1000 rows a second
// The program's own gesture names (its hand pictures), in the order the window lists them.
constexpr std::array<const char*, 8> gesture_names = {
    "closed", "extension", "flexion", "pinch", "point", "spread", "straight", "thumb_up"};
// The first session's stamp: 2026-12-01 09:00 UTC; each next session one minute later.
constexpr std::chrono::sys_seconds first_save{std::chrono::seconds{1'796'115'600}};
constexpr std::uint32_t first_seed = 1000;
constexpr double gravity = 9.81;
// Index of the first Euler angle among the twelve IMU floats (gravity, angular velocity
// and linear acceleration come before it).
constexpr std::size_t euler_index = 9;

struct Request {
  std::filesystem::path folder;
  int sessions = 40;
  int gestures = 4;
  double seconds = 5.0;
};

// How one wearer differs from the simulator's nominal armband.
struct Wearer {
  double band_turn = 0.0;                // 0..1: share of the neighbour's reading
  std::array<double, fsr_count> gain{};  // per sensor
  std::vector<std::array<double, fsr_count>> gesture_offset;  // counts, per gesture and sensor
  double roll_offset_deg = 0.0;
  double pitch_offset_deg = 0.0;
};

Wearer draw_wearer(std::uint32_t seed, int gestures) {
  // Its own generator, apart from the synthesizer's, so that the frames of seed s are the
  // simulator's frames of seed s before the wearer changes them.
  std::mt19937 random(seed ^ 0x5eedu);
  std::uniform_real_distribution<double> turn(0.0, 1.0), gain(0.7, 1.3);
  std::normal_distribution<double> offset(0.0, 25.0), pose(0.0, 10.0);
  Wearer wearer;
  wearer.band_turn = turn(random);
  for (double& g : wearer.gain) g = gain(random);
  wearer.gesture_offset.resize(static_cast<std::size_t>(gestures));
  for (auto& sensors : wearer.gesture_offset)
    for (double& o : sensors) o = offset(random);
  wearer.roll_offset_deg = pose(random);
  wearer.pitch_offset_deg = pose(random);
  return wearer;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The gravity the simulator derives from a roll and pitch (frame_synthesizer.cpp).
std::array<double, 3> gravity_at(double roll_deg, double pitch_deg) {
  const double roll = radians(roll_deg), pitch = radians(pitch_deg);
  return {-gravity * std::sin(pitch), gravity * std::cos(pitch) * std::sin(roll),
          gravity * std::cos(pitch) * std::cos(roll)};
}

void wear(sim::FrameBytes& frame, const Wearer& wearer, int gesture) {
  const auto& offsets = wearer.gesture_offset[static_cast<std::size_t>(gesture)];
  for (std::size_t s = 0; s < samples_per_frame; ++s) {
    std::uint8_t* sample = frame.data() + s * fsr_count;
    std::array<double, fsr_count> nominal{};
    std::copy(sample, sample + fsr_count, nominal.begin());
    for (std::size_t k = 0; k < fsr_count; ++k) {
      const double mixed =
          (1.0 - wearer.band_turn) * nominal[k] + wearer.band_turn * nominal[(k + 1) % fsr_count];
      const double reading = wearer.gain[k] * mixed + offsets[k];
      sample[k] = static_cast<std::uint8_t>(std::clamp(std::lround(reading), 0L, 255L));
    }
  }
  // The pose turned, and gravity with it; the simulator's jitter on gravity is kept.
  const double roll = sim::imu_float(frame, euler_index);
  const double pitch = sim::imu_float(frame, euler_index + 1);
  const auto before = gravity_at(roll, pitch);
  const auto after = gravity_at(roll + wearer.roll_offset_deg, pitch + wearer.pitch_offset_deg);
  for (std::size_t i = 0; i < 3; ++i) {
    const double jitter = sim::imu_float(frame, i) - before[i];
    sim::put_imu_float(frame, i, static_cast<float>(after[i] + jitter));
  }
  sim::put_imu_float(frame, euler_index, static_cast<float>(roll + wearer.roll_offset_deg));
  sim::put_imu_float(frame, euler_index + 1, static_cast<float>(pitch + wearer.pitch_offset_deg));
}

// decode_frame takes a plain function for the clock: the frame's time is set afterwards,
// the 20 rows a microsecond apart as the program stamps a frame's rows when it reads it.
double no_clock() { return 0.0; }

SampleRows record(sim::FrameSynthesizer& synthesizer, const Wearer& wearer, int gesture,
                  double start_t, double seconds) {
  const auto frames = static_cast<std::size_t>(std::lround(seconds * frames_per_second));
  SampleRows rows;
  rows.reserve(frames * samples_per_frame);
  for (std::size_t f = 0; f < frames; ++f) {
    sim::FrameBytes frame = synthesizer.next_frame(gesture);
    wear(frame, wearer, gesture);
    const double frame_t = start_t + static_cast<double>(f + 1) / frames_per_second;
    FrameRows decoded = decode_frame(frame, no_clock);
    for (std::size_t r = 0; r < samples_per_frame; ++r) {
      decoded[r][t_column] = frame_t + static_cast<double>(r) * 1e-6;
      rows.push_back(decoded[r]);
    }
  }
  return rows;
}

std::string describe(const std::string& stamp, std::uint32_t seed, const Wearer& wearer) {
  const auto [low, high] = std::minmax_element(wearer.gain.begin(), wearer.gain.end());
  return fmt::format(
      "{}: seed {}, band turned {:.2f} sensor, gains {:.2f}..{:.2f}, "
      "pose offset roll {:+.1f} pitch {:+.1f} deg",
      stamp, seed, wearer.band_turn, *low, *high, wearer.roll_offset_deg, wearer.pitch_offset_deg);
}

// One session: the gestures one after another, two seconds apart, as a person records
// them in the window; saved under the stamp of `when`.
bool make_session(const Request& request, int index) {
  const std::uint32_t seed = first_seed + static_cast<std::uint32_t>(index);
  const auto when = first_save + std::chrono::minutes{index};
  const Wearer wearer = draw_wearer(seed, request.gestures);
  sim::FrameSynthesizer synthesizer(seed, frames_per_second);

  SessionSnapshot snapshot;
  snapshot.recording_first = true;
  double t = static_cast<double>(when.time_since_epoch().count());
  for (int g = 0; g < request.gestures; ++g) {
    snapshot.raw[gesture_names[static_cast<std::size_t>(g)]] =
        record(synthesizer, wearer, g, t, request.seconds);
    t += request.seconds + 2.0;
  }
  SaveOutcome outcome;
  {
    console::Capture quiet;  // the save's "Raw data saved" lines, 40 times over
    outcome = save_session(snapshot, request.folder, [when] { return when; });
  }
  for (const auto& failed : outcome.failed) std::cerr << "Could not write " << failed << '\n';
  if (!outcome.recordings_saved) return false;
  std::cout << describe(session_stamp(when), seed, wearer) << '\n';
  return true;
}

int whole_number(const char* text, int low, int high, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < low || value > high)
    throw std::invalid_argument(
        fmt::format("{} must be a whole number in {}..{}", what, low, high));
  return static_cast<int>(value);
}

Request parse(int argc, char** argv) {
  if (argc < 2 || argc > 5)
    throw std::invalid_argument(
        "usage: bench_make_sessions FOLDER [SESSIONS [GESTURES [SECONDS]]]");
  Request request;
  request.folder = argv[1];
  if (argc > 2) request.sessions = whole_number(argv[2], 1, 10000, "SESSIONS");
  if (argc > 3)
    request.gestures = whole_number(argv[3], 2, static_cast<int>(gesture_names.size()), "GESTURES");
  if (argc > 4) request.seconds = whole_number(argv[4], 1, 600, "SECONDS");
  return request;
}

void prepare_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  if (!std::filesystem::is_empty(folder))
    throw std::invalid_argument(
        fmt::format("{} holds files already: a save never replaces one, so give an empty folder",
                    folder.string()));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Request request = parse(argc, argv);
    prepare_folder(request.folder);
    for (int i = 0; i < request.sessions; ++i) {
      if (!make_session(request, i)) return 1;
    }
    std::cout << fmt::format("{} sessions of {} gestures, {} s each, in {}\n", request.sessions,
                             request.gestures, request.seconds, request.folder.string());
    return 0;
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "bench_make_sessions: " << e.what() << '\n';
    return 1;
  }
}
