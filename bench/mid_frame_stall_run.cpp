// The link against the simulator executable over its real pseudo-terminal, recording as
// the program does: two gestures of 4 s each, every 40th frame stalling 700 ms after its
// first 100 bytes. Prints, per gesture, the frames the simulator sent (its own count as
// its console line at the stop gives it), the frames recorded, those of them that are no
// frame it sent ("corrupt"), the frames it sent between the first and the last frame
// recorded that were not recorded ("missing"), and the link line.
//
//     build/bench/bench_mid_frame_stall_run [SIMULATOR [--fsr-level V]]
//
// SIMULATOR defaults to build/src/sim/vemora_armband_sim. The frames sent are known
// without a log: the simulator's frames come from a seeded synthesizer, which is run
// again here in the same order.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/armband/armband.h"
#include "core/armband/frame.h"
#include "core/armband/link_figures.h"
#include "core/console.h"
#include "sim/frame_synthesizer.h"

namespace {

using namespace vemora;
using Clock = std::chrono::steady_clock;
using Frame = sim::FrameBytes;

constexpr double frames_per_second = 120.0;
constexpr int gesture_seconds = 4;

// The simulator's output. It is never closed: pclose would wait for the simulator, which
// ends with this process (--exit-with-parent).
struct Pipe {
  FILE* file = nullptr;
  std::string line() {
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, file) == nullptr) return {};
    std::string text = buffer;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

// The frame bytes of rows decoded from one frame: the FSR bytes back from volts, the
// floats back from doubles (both exact).
Frame bytes_of(const SampleRow* rows) {
  Frame frame{};
  for (std::size_t s = 0; s < samples_per_frame; ++s)
    for (std::size_t k = 0; k < fsr_count; ++k)
      for (int x = 0; x < 256; ++x)
        if (fsr_volts(static_cast<std::uint8_t>(x)) == rows[s][k]) {
          frame[fsr_count * s + k] = static_cast<std::uint8_t>(x);
          break;
        }
  for (std::size_t i = 0; i < imu_count; ++i)
    sim::put_imu_float(frame, i, static_cast<float>(rows[0][fsr_count + i]));
  return frame;
}

std::vector<Frame> record_gesture(Armband& link) {
  SampleRows rows;
  const auto take = [&](const SampleRows& got) { rows.insert(rows.end(), got.begin(), got.end()); };
  link.armband_start_transmission();
  const auto end = Clock::now() + std::chrono::seconds(gesture_seconds);
  while (Clock::now() < end) take(link.armband_get_sample());
  for (std::size_t reads = link.frames_waiting() + 1; reads > 0 && link.frames_waiting() > 0;
       --reads)
    take(link.armband_get_sample());
  take(link.armband_release_held_frames());
  link.armband_end_transmission();
  std::vector<Frame> frames;
  for (std::size_t r = 0; r + samples_per_frame <= rows.size(); r += samples_per_frame)
    frames.push_back(bytes_of(&rows[r]));
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string simulator = argc > 1 ? argv[1] : "build/src/sim/vemora_armband_sim";
  const std::string extra = argc > 3 ? fmt::format(" {} {}", argv[2], argv[3]) : "";
  Pipe pipe;
  pipe.file = ::popen(fmt::format("exec {} --rate {} --mid-stall-every 40 --mid-stall-bytes 100 "
                                  "--mid-stall-seconds 0.7 --exit-with-parent{}",
                                  simulator, frames_per_second, extra)
                          .c_str(),
                      "r");
  if (pipe.file == nullptr) return 1;
  const std::string port = pipe.line();
  fmt::print("simulator port {}\n", port);
  std::fflush(stdout);

  std::vector<std::vector<Frame>> recorded;
  std::vector<LinkFigures> figures;
  {
    console::Capture quiet;  // the link's per-read lines
    Armband link;
    link.s.set_port(port);
    link.s.open();
    for (int gesture = 0; gesture < 2; ++gesture) {
      recorded.push_back(record_gesture(link));
      figures.push_back(link.link_figures());
    }
    link.s.close();
  }
  // "command b'3': end transmission; now gesture g, N frames sent" at each stop.
  std::vector<std::uint64_t> sent_at_stop;
  for (std::string line; sent_at_stop.size() < 2 && !(line = pipe.line()).empty();) {
    if (!line.starts_with("command b'3'")) continue;
    const auto comma = line.rfind(", ");
    sent_at_stop.push_back(std::stoull(line.substr(comma + 2)));
  }
  if (sent_at_stop.size() < 2) return 1;

  // The simulator's synthesizer, run again. Its random draws do not depend on the gesture,
  // so the n-th frame it made is the n-th of one run per gesture: a frame recorded is a
  // frame sent when it is one of those, later than the one recorded before it.
  const std::uint64_t made_at_most = sent_at_stop[1] + 16;
  std::vector<std::vector<Frame>> made(2);
  for (int gesture = 0; gesture < 2; ++gesture) {
    sim::FrameSynthesizer synthesizer(1, frames_per_second);
    if (!extra.empty()) synthesizer.hold_fsr_level(std::stoi(argv[3]));
    for (std::uint64_t n = 0; n < made_at_most; ++n)
      made[gesture].push_back(synthesizer.next_frame(gesture));
  }
  std::size_t total_corrupt = 0;
  std::size_t next = 0;
  for (int gesture = 0; gesture < 2; ++gesture) {
    const std::uint64_t sent = sent_at_stop[gesture] - (gesture == 0 ? 0 : sent_at_stop[0]);
    std::size_t corrupt = 0;
    std::size_t missing = 0;
    bool first = true;
    for (const Frame& frame : recorded[gesture]) {
      std::size_t at = next;
      while (at < made_at_most && made[0][at] != frame && made[1][at] != frame) ++at;
      if (at == made_at_most) {
        ++corrupt;
        continue;
      }
      if (!first) missing += at - next;
      first = false;
      next = at + 1;
    }
    total_corrupt += corrupt + missing;
    fmt::print("gesture {}: {} frames sent, {} recorded, {} corrupt, {} missing; {}\n", gesture,
               sent, recorded[gesture].size(), corrupt, missing, link_line(figures[gesture]));
  }
  return total_corrupt == 0 ? 0 : 2;
}
