// Measures what loading a hostile model file costs: a file that is valid as far as the
// format goes and holds the most values its size allows (1024 features, every value the
// one-character "0"), the shape that gets the most memory out of each byte of text.
//
//   bench_model_file_load [--vectors N] [--features K] [--keep PATH]
//
// The default (10000 vectors of 1024 features) is about 20.5 MB. Few features make the
// other extreme: per value, each support vector's coefficient weighs more.
//
// Prints the file's size, the load's wall time, and the process's resident memory (VmRSS)
// before the load, after it, and after the first prediction (where a model used to build
// its dense copy), with the peak (VmHWM) and each figure's growth as a multiple of the
// file's size.
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/gesture_pipeline.h"
#include "core/model/model_errors.h"

namespace {

void write_hostile_file(const std::filesystem::path& path, std::size_t vectors,
                        std::size_t features) {
  std::ofstream out(path, std::ios::binary);
  out << "vemora-gesture-model 1\npipeline scaler svm_clf\nfeatures " << features;
  for (std::size_t j = 0; j < features; ++j) out << " f" << j;
  out << "\nscaler.mean";
  for (std::size_t j = 0; j < features; ++j) out << " 0";
  out << "\nscaler.scale";
  for (std::size_t j = 0; j < features; ++j) out << " 1";
  out << "\nsvm_clf.svm_type c_svc\nsvm_clf.kernel_type rbf\nsvm_clf.C 15\nsvm_clf.gamma 1\n"
      << "svm_clf.nr_class 2\nsvm_clf.labels 1 2\nsvm_clf.nr_sv " << vectors << " 0\n"
      << "svm_clf.rho 0\nsvm_clf.support_vectors " << vectors << "\n";
  std::string line = "0";
  for (std::size_t j = 0; j < features; ++j) line += " 0";
  line += '\n';
  for (std::size_t i = 0; i < vectors; ++i) out << line;
  out << "end\n";
}

// A figure of /proc/self/status in KiB: "VmRSS:" (resident now) or "VmHWM:" (the peak).
long status_kib(std::string_view wanted) {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    long value = 0;
    if (key == wanted && status >> value) return value;
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

struct Memory {
  long resident_kib;
  long peak_kib;
};

Memory memory_now() { return {status_kib("VmRSS:"), status_kib("VmHWM:")}; }

std::string growth(long kib, long base_kib, std::uintmax_t file_bytes) {
  const double mib = static_cast<double>(kib - base_kib) / 1024.0;
  return fmt::format("{:.1f} MiB = {:.1f} x the file's size", mib,
                     mib * 1024 * 1024 / static_cast<double>(file_bytes));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t vectors = 10000;
  std::size_t features = 1024;
  std::filesystem::path keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--vectors") {
      vectors = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--features") {
      features = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--keep") {
      keep = argv[i + 1];
    }
  }
  const std::filesystem::path path =
      keep.empty() ? std::filesystem::temp_directory_path() / "vemora_hostile_model.sav" : keep;
  write_hostile_file(path, vectors, features);
  const auto size = std::filesystem::file_size(path);

  const Memory before = memory_now();
  const auto start = std::chrono::steady_clock::now();
  std::string outcome = "loaded";
  std::optional<vemora::GesturePipeline> pipeline;
  try {
    pipeline.emplace(vemora::GesturePipeline::load(path));
  } catch (const vemora::ModelFileError& error) {
    outcome = fmt::format("refused: {}", error.what());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Memory loaded = memory_now();
  Memory predicted = loaded;
  if (pipeline) {
    const std::vector<double> window(features, 0.5);
    const std::optional<int> label = pipeline->predict(window);
    predicted = memory_now();
    outcome += fmt::format(", first prediction: class {}", label.value_or(-1));
  }
  if (keep.empty()) std::filesystem::remove(path);

  fmt::print("file: {} vectors x {} features, {:.1f} MB\n", vectors, features, size / 1e6);
  fmt::print("outcome: {}\n", outcome);
  fmt::print("load time: {:.2f} s\n", seconds);
  fmt::print("resident before the load: {:.1f} MiB\n", before.resident_kib / 1024.0);
  fmt::print("peak during the load: +{}\n", growth(loaded.peak_kib, before.resident_kib, size));
  fmt::print("resident after the load: +{}\n",
             growth(loaded.resident_kib, before.resident_kib, size));
  fmt::print("resident after the first prediction: +{}\n",
             growth(predicted.resident_kib, before.resident_kib, size));
  return 0;
}
