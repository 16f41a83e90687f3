// What a model file costs in memory is what the reader says before it takes any: a
// hostile file is refused at its header, and a file it takes loads within its stated
// cost. Measured for real, in a child process whose address space is capped just above
// what it holds before reading (RLIMIT_AS): any allocation beyond the cap fails there.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "core/model/model_errors.h"
#include "core/model/model_file.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

// A sanitizer reserves terabytes of address space for its shadow memory: no cap fits.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEMORA_UNDER_A_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VEMORA_UNDER_A_SANITIZER 1
#endif
#endif

namespace vemora {
namespace {

#if !defined(_WIN32)

// A model file as dense in values as the format allows: `vectors` support vectors of
// `features` values each, every value the one-character "0" (two bytes of text a value).
std::string zero_model_text(std::size_t vectors, std::size_t features) {
  std::string text =
      "vemora-gesture-model 1\npipeline scaler svm_clf\nfeatures " + std::to_string(features);
  for (std::size_t j = 0; j < features; ++j) text += " f" + std::to_string(j);
  text += "\nscaler.mean";
  for (std::size_t j = 0; j < features; ++j) text += " 0";
  text += "\nscaler.scale";
  for (std::size_t j = 0; j < features; ++j) text += " 1";
  text += "\nsvm_clf.svm_type c_svc\nsvm_clf.kernel_type rbf\nsvm_clf.C 15\nsvm_clf.gamma 1\n";
  text += "svm_clf.nr_class 2\nsvm_clf.labels 1 2\nsvm_clf.nr_sv " + std::to_string(vectors) +
          " 0\nsvm_clf.rho 0\nsvm_clf.support_vectors " + std::to_string(vectors) + "\n";
  std::string line = "0";
  for (std::size_t j = 0; j < features; ++j) line += " 0";
  line += '\n';
  text.reserve(text.size() + vectors * line.size() + 4);
  for (std::size_t i = 0; i < vectors; ++i) text += line;
  return text + "end\n";
}

// The process's address space now (VmSize), in bytes.
std::size_t address_space_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    std::size_t kib = 0;
    if (key == "VmSize:" && status >> kib) return kib * 1024;
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Exit codes of the capped reading.
constexpr int exit_refused = 3;
constexpr int exit_loaded = 4;
constexpr int exit_out_of_memory = 5;

// Reads `text` with the address space capped at what the process holds now plus
// `allowance` bytes, prints the outcome on stderr and exits with its code. Runs in a
// death test's child.
[[noreturn]] void read_capped(const std::string& text, std::size_t allowance) {
  rlimit cap{};
  ::getrlimit(RLIMIT_AS, &cap);
  cap.rlim_cur = address_space_bytes() + allowance;
  if (::setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(1);
  int outcome = exit_loaded;
  try {
    const ModelFileContent file = read_model_file(text);
    std::fprintf(stderr, "loaded %zu features\n", file.pipeline.feature_names().size());
  } catch (const ModelFileError& error) {
    std::fprintf(stderr, "refused: %s\n", error.what());
    outcome = exit_refused;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "out of memory\n");
    outcome = exit_out_of_memory;
  }
  std::fflush(stderr);
  std::_Exit(outcome);
}

class ModelFileMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(VEMORA_UNDER_A_SANITIZER)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address space cap";
#endif
    // The child runs this test again from its start, in a process of its own: safe
    // whatever threads the other tests of this program left behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// 66,000 vectors of 1024 features: a 135 MB file, under the 256 MiB limit, whose model
// would take 516.8 MiB, over the 512 MiB a model may take. The check comes before any room
// is taken for it: reading is refused within 64 MiB (the text aside), where its values
// as libsvm's 16-byte nodes would take 1 GiB.
TEST_F(ModelFileMemory, AHostileFileIsRefusedBeforeItCostsMoreThanStated) {
  EXPECT_EXIT(read_capped(zero_model_text(66'000, 1024), 64 * mebibyte),
              ::testing::ExitedWithCode(exit_refused),
              "refused: .*the 66000 support vectors of 1024 features would take 516\\.8 MiB "
              "in memory, more than the 512\\.0 MiB a model may take");
}

// 20,000 vectors of 1024 features (41 MB): the model takes 156.5 MiB, and the reader
// loads it with 16 MiB to spare beside that, where libsvm's 16-byte nodes alone would
// take 313 MiB.
TEST_F(ModelFileMemory, AFileWithinTheBudgetLoadsWithinItsStatedCost) {
  const std::size_t cost = DenseRbfClassifier::memory_bytes(20'000, 1024, 2);
  EXPECT_EQ(cost / (mebibyte / 10), 1565u);  // 156.5 MiB
  EXPECT_EXIT(read_capped(zero_model_text(20'000, 1024), cost + 16 * mebibyte),
              ::testing::ExitedWithCode(exit_loaded), "loaded 1024 features");
}

#endif

}  // namespace
}  // namespace vemora
