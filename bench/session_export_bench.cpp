// Save Session of a 10-minute recording: how fast the CSV files reach the disk, and the
// same recording's BDF+ export beside its raw files.
//
//   cmake --build build-session --target bench_session_export_bench
//   build-session/bench/bench_session_export_bench
//
// The files go to a fresh directory under $TMPDIR (or /tmp) that is removed afterwards.
// bytes_per_second counts the bytes of the files written, through the same safe write
// (temporary file, flush to disk, rename) that Save Session uses.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "core/console.h"
#include "core/session/bdf_export.h"
#include "core/session/csv_file.h"
#include "core/session/csv_tables.h"
#include "core/session/raw_file_hash.h"
#include "core/session/save_session.h"

namespace vemora {
namespace {

constexpr std::size_t rows_per_second = 1000;
constexpr std::size_t ten_minutes = 600 * rows_per_second;
constexpr std::size_t rows_per_frame = 20;

// A recording as the armband gives it: FSR volts from bytes, the IMU floats of each frame
// widened to doubles and shared by its 20 rows, host times around 1.7e9 s with fractions.
SampleRows make_recording(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> fsr_byte(0, 255);
  std::uniform_real_distribution<float> gravity(-9.81f, 9.81f), angular(-5.0f, 5.0f),
      linear(-20.0f, 20.0f), euler(-180.0f, 180.0f);
  std::uniform_real_distribution<double> jitter(0.0, 0.001);
  SampleRows rows(count);
  for (std::size_t r = 0; r < count; ++r) {
    auto& row = rows[r];
    for (std::size_t c = 0; c < fsr_count; ++c) row[c] = fsr_byte(random) * 3.3 / 255;
    if (r % rows_per_frame == 0) {
      for (std::size_t c = 0; c < 3; ++c) {
        row[fsr_count + c] = gravity(random);
        row[fsr_count + 3 + c] = angular(random);
        row[fsr_count + 6 + c] = linear(random);
        row[fsr_count + 9 + c] = euler(random);
      }
    } else {
      std::copy(rows[r - 1].begin() + fsr_count, rows[r - 1].begin() + t_column,
                row.begin() + fsr_count);
    }
    row[t_column] = 1712345678.0 + static_cast<double>(r) / rows_per_second + jitter(random);
  }
  return rows;
}

class BenchDirectory {
 public:
  BenchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BenchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  std::uintmax_t bytes() const {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
  }

 private:
  std::filesystem::path path_;
};

const SampleRows& ten_minute_recording() {
  static const SampleRows rows = make_recording(ten_minutes, 1);
  return rows;
}

// One raw CSV file of 600,000 rows.
void BM_RawCsvOf10MinuteRecording(benchmark::State& state) {
  const auto& rows = ten_minute_recording();
  BenchDirectory dir;
  const auto target = dir.path() / "raw_bench.csv";
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const auto failure =
        write_csv_file(target, [&](CsvWriter& out) { write_sample_rows(out, rows); });
    if (failure) {
      state.SkipWithError(failure->c_str());
      return;
    }
    bytes += dir.bytes();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["file_MB"] = static_cast<double>(dir.bytes()) / 1e6;
}
BENCHMARK(BM_RawCsvOf10MinuteRecording)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same text formatted into memory only: the share of the time that is formatting.
void BM_RawCsvFormattingOnly(benchmark::State& state) {
  const auto& rows = ten_minute_recording();
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    CsvWriter out([&](std::string_view chunk) { bytes += chunk.size(); });
    write_sample_rows(out, rows);
    out.flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RawCsvFormattingOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The content hash a training records of its raw files (raw_file_hash.h): the same text,
// hashed as it is formatted. What a Train Model on 10 minutes of recording adds.
void BM_RawFileHashOf10MinuteRecording(benchmark::State& state) {
  const auto& rows = ten_minute_recording();
  for (auto _ : state) benchmark::DoNotOptimize(raw_file_sha256(rows));
}
BENCHMARK(BM_RawFileHashOf10MinuteRecording)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole save after 10 minutes recorded over four gestures, trained on FMG and tested
// for a minute: four raw files, four RMS files, svm_input, the model, testing.
SessionSnapshot ten_minute_session() {
  SessionSnapshot session;
  session.recording_first = session.model_trained = session.tested = true;
  const char* gestures[] = {"fist", "open", "flexion", "extension"};
  const auto& all = ten_minute_recording();
  const std::size_t share = all.size() / 4;
  session.svm_data.columns = header_fsr;
  for (int g = 0; g < 4; ++g) {
    const auto first = all.begin() + static_cast<std::ptrdiff_t>(g * share);
    session.raw[gestures[g]] = SampleRows(first, first + static_cast<std::ptrdiff_t>(share));
    RmsTable& rms = session.cut_rms[gestures[g]];
    for (std::size_t w = 0; w + 74 <= share; w += 50) {
      rms.values.push_back(*(first + static_cast<std::ptrdiff_t>(w)));
      rms.classes.push_back(g + 1);
      session.svm_data.values.insert(session.svm_data.values.end(), rms.values.back().begin(),
                                     rms.values.back().begin() + fsr_count);
    }
  }
  session.chosen_k = fsr_count;
  for (std::size_t w = 0; w < 60 * rows_per_second / 50; ++w) {
    const auto& source = all[w * 50];
    TestingRow row(source.begin(), source.begin() + fsr_count);
    row.push_back(static_cast<double>(w % 4 + 1));
    row.push_back(source[t_column]);
    session.testing_data.push_back(row);
  }
  // About the size of a fitted pipeline's file.
  session.model_text = [](const std::string&) { return std::string(200 * 1024, 'm'); };
  return session;
}

void BM_SaveSessionOf10MinuteRecording(benchmark::State& state) {
  const SessionSnapshot session = ten_minute_session();
  BenchDirectory dir;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    console::Capture quiet;
    const auto outcome = save_session(session, dir.path());
    if (!outcome.failed.empty()) {
      state.SkipWithError(("could not write " + outcome.failed.front()).c_str());
      return;
    }
    state.PauseTiming();
    bytes += dir.bytes();
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SaveSessionOf10MinuteRecording)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The recording as four gestures of 2.5 minutes each, as Save Session and the export get it.
OrderedMap<SampleRows> ten_minute_gestures() {
  OrderedMap<SampleRows> gestures;
  const char* names[] = {"fist", "open", "flexion", "extension"};
  const auto& all = ten_minute_recording();
  const std::size_t share = all.size() / 4;
  for (std::size_t g = 0; g < 4; ++g) {
    const auto first = all.begin() + static_cast<std::ptrdiff_t>(g * share);
    gestures[names[g]] = SampleRows(first, first + static_cast<std::ptrdiff_t>(share));
  }
  return gestures;
}

// The four raw files alone, as a save right after the recording writes them: the CSV side
// of the comparison with the BDF+ export below.
void BM_RawFilesOf10MinuteSession(benchmark::State& state) {
  SessionSnapshot session;
  session.recording_first = true;
  session.raw = ten_minute_gestures();
  BenchDirectory dir;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    console::Capture quiet;
    const auto outcome = save_session(session, dir.path());
    if (!outcome.failed.empty()) {
      state.SkipWithError(("could not write " + outcome.failed.front()).c_str());
      return;
    }
    state.PauseTiming();
    bytes += dir.bytes();
    state.counters["file_MB"] = static_cast<double>(dir.bytes()) / 1e6;
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RawFilesOf10MinuteSession)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same four gestures as one BDF+ file through libbiosig (24-bit samples, 1 s records).
void BM_BdfExportOf10MinuteSession(benchmark::State& state) {
  if (!bdf_export_available()) {
    state.SkipWithError("this build has no libbiosig");
    return;
  }
  const OrderedMap<SampleRows> gestures = ten_minute_gestures();
  BenchDirectory dir;
  const auto target = dir.path() / "session.bdf";
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    try {
      export_bdf(gestures, target);
    } catch (const BdfExportError& e) {
      state.SkipWithError(e.what());
      return;
    }
    state.PauseTiming();
    bytes += dir.bytes();
    state.counters["file_MB"] = static_cast<double>(dir.bytes()) / 1e6;
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BdfExportOf10MinuteSession)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vemora

BENCHMARK_MAIN();
