// Open Session of a 10-minute recording of 8 gestures: how long reading the saved raw
// files back takes, and how much memory it holds afterwards.
//
//   cmake --build build --target bench_session_open_bench
//   build/bench/bench_session_open_bench
//
// The files are written once, by the same CSV code Save Session uses, into a fresh
// directory under $TMPDIR (or /tmp) that is removed afterwards: 600,000 rows of armband
// values (FSR volts from bytes, IMU floats shared by the 20 rows of a frame, host times).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "core/armband/frame.h"
#include "core/session/csv_file.h"
#include "core/session/csv_tables.h"
#include "core/session/saved_session.h"

namespace vemora {
namespace {

constexpr std::size_t rows_per_second = 1000;
constexpr std::size_t gestures = 8;
constexpr std::size_t rows_per_gesture = 600 * rows_per_second / gestures;
constexpr const char* stamp = "2026_12_16_1030_";

SampleRows make_recording(std::size_t count, std::uint64_t seed, double t0) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> imu(-20.0f, 20.0f);
  SampleRows rows(count);
  for (std::size_t r = 0; r < count; ++r) {
    auto& row = rows[r];
    for (std::size_t c = 0; c < fsr_count; ++c)
      row[c] = fsr_volts(static_cast<std::uint8_t>(byte(random)));
    for (std::size_t c = 0; c < imu_count; ++c) {
      row[fsr_count + c] = r % samples_per_frame == 0 ? imu(random) : rows[r - 1][fsr_count + c];
    }
    row[t_column] = t0 + static_cast<double>(r) / rows_per_second;
  }
  return rows;
}

class SavedTenMinutes {
 public:
  SavedTenMinutes() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemora-open-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    for (std::size_t g = 0; g < gestures; ++g) {
      const SampleRows rows =
          make_recording(rows_per_gesture, g, 1.7e9 + 100.0 * static_cast<double>(g));
      const auto path =
          folder_ / (std::string(stamp) + "raw_gesture " + std::to_string(g) + ".csv");
      if (write_csv_file(path, [&](CsvWriter& csv) { write_sample_rows(csv, rows); })) {
        throw std::runtime_error("could not write " + path.string());
      }
      bytes_ += std::filesystem::file_size(path);
    }
  }
  ~SavedTenMinutes() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path picked() const {
    return folder_ / (std::string(stamp) + "raw_gesture 0.csv");
  }
  std::uintmax_t bytes() const { return bytes_; }

 private:
  std::filesystem::path folder_;
  std::uintmax_t bytes_ = 0;
};

void OpenTenMinutesOfEightGestures(benchmark::State& state) {
  static const SavedTenMinutes files;
  std::size_t rows = 0;
  std::size_t capacity = 0;
  for (auto _ : state) {
    const SavedSession session = read_saved_session(files.picked());
    rows = session.row_count;
    capacity = 0;
    for (const auto& [gesture, gesture_rows] : session.raw) capacity += gesture_rows.capacity();
    benchmark::DoNotOptimize(session);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["file_MB"] = static_cast<double>(files.bytes()) / 1e6;
  state.counters["held_MB"] = static_cast<double>(capacity * sizeof(SampleRow)) / 1e6;
  state.counters["rows_MB"] = static_cast<double>(rows * sizeof(SampleRow)) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(files.bytes()) * state.iterations());
}
BENCHMARK(OpenTenMinutesOfEightGestures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace vemora

BENCHMARK_MAIN();
