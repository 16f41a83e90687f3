// Measures what loading a hostile model file costs: a file that is valid as far as the
// format goes and holds the most values its size allows (1024 features, every value the
// one-character "0"), the shape that gets the most memory out of each byte of text.
//
//   bench_model_file_load [--vectors N] [--features K] [--keep PATH]
//
// The default (10000 vectors of 1024 features) is about 20.5 MB. Few features make the
// other extreme: per value, each support vector's terminator and row pointer weigh more.
//
// Prints the file's size, the load's wall time, the peak resident memory of the process
// before and after the load (VmHWM) and the peak's growth as a multiple of the size.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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

// The process's peak resident memory so far, in KiB (VmHWM).
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    long value = 0;
    if (key == "VmHWM:" && status >> value) return value;
    status.ignore(1 << 10, '\n');
  }
  return -1;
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

  const long before_kib = peak_resident_kib();
  const auto start = std::chrono::steady_clock::now();
  std::string outcome = "loaded";
  try {
    const vemora::GesturePipeline pipeline = vemora::GesturePipeline::load(path);
  } catch (const vemora::ModelFileError& error) {
    outcome = fmt::format("refused: {}", error.what());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long after_kib = peak_resident_kib();
  if (keep.empty()) std::filesystem::remove(path);

  const double growth_mib = static_cast<double>(after_kib - before_kib) / 1024.0;
  fmt::print("file: {} vectors x {} features, {:.1f} MB\n", vectors, features, size / 1e6);
  fmt::print("outcome: {}\n", outcome);
  fmt::print("load time: {:.2f} s\n", seconds);
  fmt::print("peak resident before the load: {:.1f} MiB\n", before_kib / 1024.0);
  fmt::print("peak resident after the load: {:.1f} MiB\n", after_kib / 1024.0);
  fmt::print("peak growth: {:.1f} MiB = {:.1f} x the file's size\n", growth_mib,
             growth_mib * 1024 * 1024 / static_cast<double>(size));
  return 0;
}
