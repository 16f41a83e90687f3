// What the stream aligner costs, and how well it keeps a stream that loses bytes: streams
// of simulated frames with frames cut short or bytes lost at any offset and any FSR level,
// fed in reads as armband_get_sample makes them, against the frames that were sent.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/byte_loss_stream.h"
#include "core/armband/armband.h"
#include "core/armband/stream_aligner.h"
#include "core/console.h"
#include "sim/armband_simulator.h"
#include "sim/frame_synthesizer.h"

namespace {

using namespace vemora;
using Frame = StreamAligner::Frame;

constexpr std::size_t cut_every = 7;

std::vector<Frame> simulated_frames(std::size_t count, int gesture, int edge_every = 0) {
  sim::FrameSynthesizer synthesizer(7, 120.0);
  const std::vector<float> edges = sim::edge_imu_values();
  std::vector<Frame> frames;
  for (std::size_t n = 1; n <= count; ++n) {
    Frame frame = synthesizer.next_frame(gesture);
    if (edge_every > 0 && n % static_cast<std::size_t>(edge_every) == 0)
      for (std::size_t i = 0; i < imu_count; ++i)
        sim::put_imu_float(frame, i, edges[(n + i) % edges.size()]);
    frames.push_back(frame);
  }
  return frames;
}

std::vector<std::uint8_t> stream_of(const std::vector<Frame>& frames, std::size_t cut_length) {
  std::vector<std::uint8_t> stream;
  for (std::size_t n = 1; n <= frames.size(); ++n) {
    const std::size_t length = n % cut_every == 0 ? cut_length : frame_size;
    stream.insert(stream.end(), frames[n - 1].begin(), frames[n - 1].begin() + length);
  }
  return stream;
}

std::vector<Frame> read_through(const std::vector<std::uint8_t>& stream) {
  StreamAligner aligner;
  std::vector<Frame> out;
  for (std::size_t at = 0; at + aligner.bytes_wanted() <= stream.size();) {
    const std::size_t n = aligner.bytes_wanted();
    const auto judged = aligner.push(std::span(stream.data() + at, n));
    out.insert(out.end(), judged.frames.begin(), judged.frames.end());
    at += n;
  }
  return out;
}

struct Outcome {
  std::size_t misaligned = 0;
  std::size_t whole_recorded = 0;
  std::size_t whole_sent = 0;  // up to the last whole frame recorded
};

Outcome judge(const std::vector<Frame>& sent, const std::vector<Frame>& out) {
  Outcome outcome;
  std::size_t next = 0;
  for (const Frame& frame : out) {
    const auto found = std::find(sent.begin(), sent.end(), frame);
    const auto index = static_cast<std::size_t>(found - sent.begin());
    if (found == sent.end() || (index + 1) % cut_every == 0) {
      ++outcome.misaligned;
      continue;
    }
    ++outcome.whole_recorded;
    next = index + 1;
  }
  for (std::size_t n = 1; n <= next; ++n) outcome.whole_sent += n % cut_every != 0;
  return outcome;
}

// The cost per frame of an intact stream: each frame is weighed once with the frame behind
// it and handed out, no search.
void BM_AlignIntactStream(benchmark::State& state) {
  const auto stream = stream_of(simulated_frames(1200, 1), frame_size);
  for (auto _ : state) benchmark::DoNotOptimize(read_through(stream));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1200,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlignIntactStream);

// The worst case: every frame's floats are edge values, so every frame is weighed against
// every other grid (a search over 2 x 207 offsets), waits a frame longer, and goes out.
void BM_AlignEdgeValuesInEveryFrame(benchmark::State& state) {
  const auto stream = stream_of(simulated_frames(240, 1, 1), frame_size);
  for (auto _ : state) benchmark::DoNotOptimize(read_through(stream));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 240,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlignEdgeValuesInEveryFrame);

// Every 7th frame cut to `range(0)` bytes, gesture `range(1)`: misaligned frames handed
// out, and the share of the whole frames sent that were handed out.
void BM_AlignCutStream(benchmark::State& state) {
  const auto cut_length = static_cast<std::size_t>(state.range(0));
  const auto sent = simulated_frames(1400, static_cast<int>(state.range(1)));
  const auto stream = stream_of(sent, cut_length);
  std::vector<Frame> out;
  for (auto _ : state) {
    out = read_through(stream);
    benchmark::DoNotOptimize(out);
  }
  const Outcome outcome = judge(sent, out);
  state.counters["misaligned"] = static_cast<double>(outcome.misaligned);
  state.counters["recorded_%"] = 100.0 * static_cast<double>(outcome.whole_recorded) /
                                 static_cast<double>(std::max<std::size_t>(outcome.whole_sent, 1));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1400,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlignCutStream)
    ->ArgsProduct({{100, 104, 150, 187, 206, 207}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// Every cut length 1..207 on the first eight gestures: how many of the 1,656 streams
// hand out no misaligned frame, split by where the cut falls.
void BM_CutLengthSweep(benchmark::State& state) {
  std::size_t clean[3] = {};  // cut on a float boundary, in the FSR part, after it
  std::size_t total[3] = {};
  std::size_t worst_recorded_permille = 1000;
  for (auto _ : state) {
    for (std::size_t cut_length = 1; cut_length < frame_size; ++cut_length) {
      const int kind = cut_length % 4 == 0 ? 0 : cut_length < imu_offset ? 1 : 2;
      for (int gesture = 0; gesture < 8; ++gesture) {
        const auto sent = simulated_frames(140, gesture);
        const Outcome outcome = judge(sent, read_through(stream_of(sent, cut_length)));
        ++total[kind];
        clean[kind] += outcome.misaligned == 0;
        if (kind != 0 && outcome.whole_sent > 0)
          worst_recorded_permille =
              std::min(worst_recorded_permille, 1000 * outcome.whole_recorded / outcome.whole_sent);
      }
    }
  }
  state.counters["clean_float_boundary"] = static_cast<double>(clean[0]);
  state.counters["of_float_boundary"] = static_cast<double>(total[0]);
  state.counters["clean_in_fsr_part"] = static_cast<double>(clean[1]);
  state.counters["of_in_fsr_part"] = static_cast<double>(total[1]);
  state.counters["clean_after_fsr_part"] = static_cast<double>(clean[2]);
  state.counters["of_after_fsr_part"] = static_cast<double>(total[2]);
  state.counters["worst_recorded_%_off_boundary"] =
      static_cast<double>(worst_recorded_permille) / 10.0;
}
BENCHMARK(BM_CutLengthSweep)->Iterations(1)->Unit(benchmark::kMillisecond);

// Intact streams on the first eight gestures, with edge values in every, every second or
// every third frame, with force-sensor-like or uniformly random FSR bytes: re-alignments
// and frames not handed out (beyond those still held at the end) must both stay 0.
void BM_IntactSweep(benchmark::State& state) {
  std::size_t realignments = 0;
  std::size_t lost = 0;
  std::size_t frames = 0;
  std::mt19937 random(5);
  for (auto _ : state) {
    for (int gesture = 0; gesture < 8; ++gesture)
      for (const int edge_every : {0, 1, 2, 3})
        for (const bool random_fsr : {false, true}) {
          auto sent = simulated_frames(600, gesture, edge_every);
          if (random_fsr)
            for (Frame& frame : sent)
              std::generate_n(frame.begin(), imu_offset,
                              [&] { return static_cast<std::uint8_t>(random()); });
          const auto stream = stream_of(sent, frame_size);
          StreamAligner aligner;
          std::size_t out = 0;
          for (std::size_t at = 0; at < stream.size(); at += frame_size) {
            const auto judged = aligner.push(std::span(stream.data() + at, frame_size));
            realignments += judged.realignments.size();
            for (const Frame& frame : judged.frames) out += frame == sent[out];
          }
          lost += sent.size() - out - aligner.held_frames();
          frames += sent.size();
        }
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["realignments"] = static_cast<double>(realignments);
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_IntactSweep)->Iterations(1)->Unit(benchmark::kMillisecond);

// Streams of 64 frames at one FSR level (every sensor at `level` with the simulator's
// noise and drift, the simulator's IMU values) in which frames 16, 32 and 48 lose `lost`
// bytes: the first at its end, the second at its start, the third in its middle. Fed in
// the reads armband_get_sample makes, then the stream's end.
using LossCell = testing::LossOutcome;

constexpr std::size_t loss_stream_frames = 64;

LossCell byte_loss_cell(std::size_t lost, int level, std::uint32_t seed) {
  const testing::ByteLossStream stream =
      testing::byte_loss_stream(lost, level, seed, loss_stream_frames);
  StreamAligner aligner;
  std::vector<Frame> out;
  for (std::size_t at = 0; at < stream.bytes.size();) {
    const std::size_t n = std::min(aligner.bytes_wanted(), stream.bytes.size() - at);
    const auto judged = aligner.push(std::span(stream.bytes.data() + at, n));
    out.insert(out.end(), judged.frames.begin(), judged.frames.end());
    at += n;
  }
  const auto last = aligner.finish();
  out.insert(out.end(), last.frames.begin(), last.frames.end());
  return testing::loss_outcome(stream, out);
}

// The byte-loss table: bytes lost 1..207 (rows of 16) x FSR levels 0..255 (columns), each
// cell the misaligned frames handed out and the share of whole frames recovered, over
// `seeds` streams per (bytes lost, level).
void BM_ByteLossTable(benchmark::State& state) {
  const std::vector<int> levels = {0,   16,  32,  48,  56,  64,  72,  96, 128,
                                   160, 176, 184, 192, 200, 224, 240, 255};
  constexpr std::uint32_t seeds = 2;
  std::size_t misaligned_total = 0;
  std::size_t sent_total = 0;
  std::size_t recorded_total = 0;
  std::string table;
  for (auto _ : state) {
    table = "| bytes lost |";
    for (const int level : levels)
      table += fmt::format(" {} ({:.2f} V) |", level, fsr_volts(static_cast<std::uint8_t>(level)));
    table += "\n|---|";
    for (std::size_t i = 0; i < levels.size(); ++i) table += "---|";
    table += "\n";
    for (std::size_t first = 1; first < frame_size; first += 16) {
      const std::size_t end = std::min(first + 16, frame_size);
      table += fmt::format("| {}..{} |", first, end - 1);
      for (const int level : levels) {
        LossCell sum;
        for (std::size_t lost = first; lost < end; ++lost)
          for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
            const LossCell cell = byte_loss_cell(lost, level, seed);
            sum.misaligned += cell.misaligned;
            sum.whole_sent += cell.whole_sent;
            sum.whole_recorded += cell.whole_recorded;
          }
        misaligned_total += sum.misaligned;
        sent_total += sum.whole_sent;
        recorded_total += sum.whole_recorded;
        table += fmt::format(
            " {} / {:.1f} % |", sum.misaligned,
            100.0 * static_cast<double>(sum.whole_recorded) / static_cast<double>(sum.whole_sent));
      }
      table += "\n";
    }
  }
  std::fputs(table.c_str(), stdout);
  state.counters["misaligned"] = static_cast<double>(misaligned_total);
  state.counters["whole_sent"] = static_cast<double>(sent_total);
  state.counters["recovered_%"] = 100.0 * static_cast<double>(recorded_total) /
                                  static_cast<double>(std::max<std::size_t>(sent_total, 1));
}
BENCHMARK(BM_ByteLossTable)->Iterations(1)->Unit(benchmark::kMillisecond);

// The real link: the simulator at 120 frames/s over its pseudo-terminal with every 7th
// frame cut to 100 bytes, read through armband_get_sample for 420 frames sent, against the
// simulator's log of the bytes it sent. Gesture `range(0)`.
void BM_ArmbandCutStreamOnPty(benchmark::State& state) {
  std::size_t misaligned = 0;
  std::size_t recorded = 0;
  std::size_t whole_sent = 0;
  std::size_t realigned_lines = 0;
  for (auto _ : state) {
    sim::SimulatorOptions options;
    options.frames_per_second = sim::link_frames_per_second_limit;
    options.schedule = sim::GestureSchedule::fixed;
    options.first_gesture = static_cast<int>(state.range(0));
    options.short_frame_every = 7;
    options.short_frame_length = 100;
    sim::ArmbandSimulator device(options);
    console::Capture console;
    Armband link;
    link.s.set_port(device.port_path());
    link.s.open();
    link.armband_start_transmission();
    std::vector<std::vector<double>> rows_out;
    while (device.frames_sent() < 420) {
      for (const SampleRow& row : link.armband_get_sample())
        rows_out.emplace_back(row.begin(), row.begin() + t_column);
    }
    for (const SampleRow& row : link.armband_release_held_frames())
      rows_out.emplace_back(row.begin(), row.begin() + t_column);
    link.armband_end_transmission();
    // Whole frames sent, decoded the same way; each recorded frame is looked up by its rows.
    std::vector<std::vector<std::vector<double>>> whole;
    std::vector<std::size_t> index_of;
    const auto log = device.frame_log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].bytes.size() != frame_size) continue;
      const FrameRows rows = decode_frame(
          FrameBytes(reinterpret_cast<const std::uint8_t*>(log[i].bytes.data()), frame_size));
      std::vector<std::vector<double>> values;
      for (const SampleRow& row : rows) values.emplace_back(row.begin(), row.begin() + t_column);
      whole.push_back(values);
      index_of.push_back(i);
    }
    std::size_t last = 0;
    for (std::size_t r = 0; r + samples_per_frame <= rows_out.size(); r += samples_per_frame) {
      const std::vector<std::vector<double>> frame(rows_out.begin() + static_cast<long>(r),
                                                   rows_out.begin() + static_cast<long>(r) + 20);
      const auto found = std::find(whole.begin(), whole.end(), frame);
      if (found == whole.end()) {
        ++misaligned;
        continue;
      }
      ++recorded;
      last = index_of[static_cast<std::size_t>(found - whole.begin())];
    }
    for (std::size_t i = 0; i <= last && i < log.size(); ++i)
      whole_sent += log[i].bytes.size() == frame_size;
    for (const std::string& line : console.lines())
      realigned_lines += line.starts_with("Stream re-aligned: ");
  }
  state.counters["misaligned"] = static_cast<double>(misaligned);
  state.counters["recorded_%"] = 100.0 * static_cast<double>(recorded) /
                                 static_cast<double>(std::max<std::size_t>(whole_sent, 1));
  state.counters["realigned_lines"] = static_cast<double>(realigned_lines);
}
BENCHMARK(BM_ArmbandCutStreamOnPty)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
