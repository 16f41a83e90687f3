// Costs of the gesture model against bare libsvm on the same data and model:
//  (a) fitting the pipeline vs svm_train on the already standardised matrix;
//  (b) one live window (RMS of 75 rows x 21 columns, standardise, predict) vs
//      svm_predict on the already standardised window.
// `bench_model_bench --write-csv=PATH` writes the training set as CSV and exits.
#include <benchmark/benchmark.h>
#include <svm.h>

#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string_view>

#include "core/model/gesture_pipeline.h"
#include "core/model/live_window.h"
#include "model_bench_data.h"

namespace {

using namespace vemora;

const bench::BenchSet& bench_set() {
  static const bench::BenchSet set = bench::make_bench_set();
  return set;
}

const GesturePipeline& fitted_pipeline() {
  static const GesturePipeline pipeline = [] {
    GesturePipeline p;
    p.fit(bench_set().data, bench_set().labels);
    return p;
  }();
  return pipeline;
}

// The standardised training matrix in libsvm's form, built by hand.
struct BareProblem {
  std::vector<svm_node> nodes;
  std::vector<svm_node*> rows;
  std::vector<double> y;
  svm_problem problem{};
  double gamma = 0.0;
};

BareProblem bare_problem() {
  const auto& set = bench_set();
  const StandardScaler scaler = StandardScaler::fit(set.data.values, set.data.columns.size());
  const std::size_t k = set.data.columns.size();
  const std::size_t m = set.data.rows();
  BareProblem bare;
  bare.nodes.resize(m * (k + 1));
  bare.rows.resize(m);
  double sum = 0.0;
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t j = 0; j < k; ++j) {
      const double z = scaler.transform(j, set.data.values[r * k + j]);
      bare.nodes[r * (k + 1) + j] = {int(j + 1), z};
      sum += z;
    }
    bare.nodes[r * (k + 1) + k] = {-1, 0.0};
    bare.rows[r] = &bare.nodes[r * (k + 1)];
    bare.y.push_back(set.labels[r]);
  }
  const double mean = sum / double(m * k);
  double squares = 0.0;
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t j = 0; j < k; ++j) {
      const double d = bare.nodes[r * (k + 1) + j].value - mean;
      squares += d * d;
    }
  }
  bare.gamma = 1.0 / (double(k) * squares / double(m * k));
  bare.problem.l = int(m);
  bare.problem.x = bare.rows.data();
  bare.problem.y = bare.y.data();
  return bare;
}

// Every fit benchmark first fits once untimed: the first fits of a process pay the
// first touch of the heap (thousands of page faults, tens of ms on a busy machine),
// which is not the cost of either side.
void BM_PipelineFit(benchmark::State& state) {
  const auto& set = bench_set();
  fitted_pipeline();
  for (auto _ : state) {
    GesturePipeline pipeline;
    pipeline.fit(set.data, set.labels);
    benchmark::DoNotOptimize(pipeline);
  }
  state.counters["support_vectors"] = double(fitted_pipeline().svm_clf().parts().sv_total());
}

void BM_BareSvmTrain(benchmark::State& state) {
  silence_libsvm();
  BareProblem bare = bare_problem();
  const svm_parameter param = training_parameters(bare.gamma);
  fitted_pipeline();
  for (auto _ : state) {
    svm_model* model = svm_train(&bare.problem, &param);
    benchmark::DoNotOptimize(model);
    svm_free_and_destroy_model(&model);
  }
}

constexpr int live_windows = 64;

std::vector<SampleRows> live_rows() {
  std::mt19937_64 random(7);
  std::vector<SampleRows> windows;
  for (int w = 0; w < live_windows; ++w) {
    windows.push_back(bench::make_live_rows(bench_set(), w % 8 + 1, random));
  }
  return windows;
}

// The live windows as the pipeline hands them to libsvm (RMS, standardised, nodes), built
// beforehand for the bare svm_predict side.
std::vector<std::vector<svm_node>> standardised_windows(const GesturePipeline& pipeline,
                                                        const std::vector<SampleRows>& windows) {
  const std::vector<std::size_t> columns = column_indices(pipeline.feature_names());
  std::vector<std::vector<svm_node>> nodes;
  for (const SampleRows& rows : windows) {
    nodes.push_back(pipeline.svm_nodes(window_rms(rows, columns)).value());
  }
  return nodes;
}

void BM_LiveWindow(benchmark::State& state) {
  const GesturePipeline& pipeline = fitted_pipeline();
  const std::vector<SampleRows> windows = live_rows();
  const std::vector<std::size_t> columns = column_indices(pipeline.feature_names());
  std::array<double, 20> rms{};
  std::size_t w = 0;
  int correct = 0;
  for (auto _ : state) {
    const SampleRows& rows = windows[w];
    window_rms(rows, columns, rms);
    const std::optional<int> label = pipeline.predict(rms);
    benchmark::DoNotOptimize(label);
    correct += label == int(w % 8 + 1);
    w = (w + 1) % live_windows;
  }
  state.counters["accuracy"] = double(correct) / double(state.iterations());
}

void BM_BareSvmPredict(benchmark::State& state) {
  const GesturePipeline& pipeline = fitted_pipeline();
  const svm_model& model = pipeline.svm_clf().libsvm_model();
  const std::vector<std::vector<svm_node>> nodes = standardised_windows(pipeline, live_rows());
  std::size_t w = 0;
  for (auto _ : state) {
    const double label = svm_predict(&model, nodes[w].data());
    benchmark::DoNotOptimize(label);
    w = (w + 1) % live_windows;
  }
}

// The thread's CPU time in seconds: the machine is shared, so wall time would mostly
// measure the neighbours.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// (a) as one ratio: each iteration fits the pipeline and trains bare libsvm back to
// back, so both see the same load; `ratio` is ours / bare svm_train on the same
// standardised problem, built beforehand.
void BM_FitRatio(benchmark::State& state) {
  silence_libsvm();
  const auto& set = bench_set();
  BareProblem bare = bare_problem();
  const svm_parameter param = training_parameters(bare.gamma);
  fitted_pipeline();
  double ours = 0.0;
  double train_only = 0.0;
  for (auto _ : state) {
    double start = cpu_seconds();
    {
      GesturePipeline pipeline;
      pipeline.fit(set.data, set.labels);
      benchmark::DoNotOptimize(pipeline);
    }
    ours += cpu_seconds() - start;

    start = cpu_seconds();
    svm_model* model = svm_train(&bare.problem, &param);
    benchmark::DoNotOptimize(model);
    svm_free_and_destroy_model(&model);
    train_only += cpu_seconds() - start;
  }
  const double n = double(state.iterations());
  state.counters["pipeline_ms"] = 1e3 * ours / n;
  state.counters["bare_ms"] = 1e3 * train_only / n;
  state.counters["ratio"] = ours / train_only;
}

// The live window as it was classified before the dense classifier: RMS, the standardised
// values as libsvm nodes in a new vector, svm_predict.
std::optional<int> old_path_predict(const GesturePipeline& pipeline, std::span<const double> rms) {
  const std::optional<std::vector<svm_node>> nodes = pipeline.svm_nodes(rms);
  if (!nodes) return std::nullopt;
  return pipeline.svm_clf().predict(nodes->data());
}

void BM_LiveWindowOldPath(benchmark::State& state) {
  const GesturePipeline& pipeline = fitted_pipeline();
  const std::vector<SampleRows> windows = live_rows();
  const std::vector<std::size_t> columns = column_indices(pipeline.feature_names());
  std::array<double, 20> rms{};
  std::size_t w = 0;
  for (auto _ : state) {
    window_rms(windows[w], columns, rms);
    benchmark::DoNotOptimize(old_path_predict(pipeline, rms));
    w = (w + 1) % live_windows;
  }
}

// (b) as ratios: batches of the 64 live windows, the live path (dense classifier), the
// old path and bare svm_predict in turn, so that all three see the same load.
void BM_LiveRatio(benchmark::State& state) {
  const GesturePipeline& pipeline = fitted_pipeline();
  const svm_model& model = pipeline.svm_clf().libsvm_model();
  const std::vector<SampleRows> windows = live_rows();
  const std::vector<std::size_t> columns = column_indices(pipeline.feature_names());
  const std::vector<std::vector<svm_node>> nodes = standardised_windows(pipeline, windows);
  std::array<double, 20> rms{};
  double ours = 0.0;
  double old = 0.0;
  double theirs = 0.0;
  int disagreements = 0;
  for (auto _ : state) {
    double start = cpu_seconds();
    for (const SampleRows& rows : windows) {
      window_rms(rows, columns, rms);
      benchmark::DoNotOptimize(pipeline.predict(rms));
    }
    ours += cpu_seconds() - start;
    start = cpu_seconds();
    for (const SampleRows& rows : windows) {
      window_rms(rows, columns, rms);
      benchmark::DoNotOptimize(old_path_predict(pipeline, rms));
    }
    old += cpu_seconds() - start;
    start = cpu_seconds();
    for (const auto& x : nodes) benchmark::DoNotOptimize(svm_predict(&model, x.data()));
    theirs += cpu_seconds() - start;
  }
  for (const SampleRows& rows : windows) {
    window_rms(rows, columns, rms);
    disagreements += pipeline.predict(rms) != old_path_predict(pipeline, rms);
  }
  const double per_window = double(state.iterations()) * live_windows;
  state.counters["live_us"] = 1e6 * ours / per_window;
  state.counters["old_path_us"] = 1e6 * old / per_window;
  state.counters["bare_us"] = 1e6 * theirs / per_window;
  state.counters["vs_bare"] = ours / theirs;
  state.counters["vs_old"] = ours / old;
  state.counters["disagreements"] = disagreements;
}

BENCHMARK(BM_PipelineFit)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSvmTrain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveWindow)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSvmPredict)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveWindowOldPath)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitRatio)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveRatio)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view csv_flag = "--write-csv=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(csv_flag)) {
      const std::string path(arg.substr(csv_flag.size()));
      std::ofstream out(path, std::ios::binary);
      vemora::bench::write_csv(bench_set(), out);
      out.close();
      if (!out) {
        std::cerr << "could not write " << path << '\n';
        return 1;
      }
      std::cout << "training set written to " << path << '\n';
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
