// How fast frames become sample rows, next to the stream's own pace: at 250000 baud the
// armband link carries about 120 frames a second, so anything far above that is no limit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/armband/armband.h"
#include "core/armband/frame.h"
#include "core/console.h"

namespace {

using namespace vemora;

// Varied FSR bytes and IMU floats a sensor gives, so the link hands the frame out at once.
std::array<std::uint8_t, frame_size> sample_frame() {
  std::array<std::uint8_t, frame_size> frame{};
  for (std::size_t i = 0; i < imu_offset; ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t i = 0; i < imu_count; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(0.75f * static_cast<float>(i) - 4.0f);
    for (std::size_t b = 0; b < 4; ++b)
      frame[imu_offset + 4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  return frame;
}

double fixed_clock() { return 1.7e9; }

// Decoding alone: the FSR volts, the twelve floats and a time stamp per row from a
// clock that costs nothing, so the figure is the decoder's own.
void BM_DecodeFrame(benchmark::State& state) {
  const auto frame = sample_frame();
  for (auto _ : state) {
    FrameRows rows = decode_frame(frame, fixed_clock);
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrame);

// Decoding as the link does it, with 20 wall-clock readings a frame.
void BM_DecodeFrameWallClock(benchmark::State& state) {
  const auto frame = sample_frame();
  for (auto _ : state) {
    FrameRows rows = decode_frame(frame);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrameWallClock);

// armband_get_sample on a frame that is already waiting in a real pseudo-terminal: the
// count, the read, the three console lines (captured) and the decoding.
void BM_ArmbandGetSampleReadyFrame(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("openpty failed");
    return;
  }
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);

  Armband link;
  link.s.set_port(name);
  link.s.open();
  console::Capture console;
  const auto frame = sample_frame();
  std::size_t rows = 0;

  for (auto _ : state) {
    state.PauseTiming();
    console.clear();
    if (::write(master, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
      state.SkipWithError("write to the pseudo-terminal failed");
      break;
    }
    while (link.s.in_waiting() < frame_size) std::this_thread::yield();
    state.ResumeTiming();

    rows += link.armband_get_sample().size();
  }
  if (rows != 20 * static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("a frame did not decode into 20 rows");
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  link.s.close();
  ::close(slave);
  ::close(master);
}
BENCHMARK(BM_ArmbandGetSampleReadyFrame)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
