// Fuzzes the model file reader: any input must either load or give a ModelFileError,
// never crash, hang or allocate without bound. Reading may allocate at most a small
// multiple of the input's size (see max_read_bytes), and the first prediction no more
// than the model's stated cost (DenseRbfClassifier::memory_bytes) beyond what reading
// kept, both measured by this target's own operator new. A pipeline that loads must write
// back text that loads to the same text, and must classify a window without crashing.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/gesture_pipeline.h"
#include "core/model/model_errors.h"
#include "core/model/model_file.h"

namespace {

// Every value of the text takes at least two bytes ("0 ") and is kept as one 8-byte
// double, a coefficient or a support vector value: 4 times its text. The support vector
// matrix's padding to whole blocks (at most 31 vectors of 1024 features, 254 KiB), the
// names, the class names and the other small parts are bounded by the format's limits;
// the constant covers them, the fixed costs of a tiny model and of an error message.
std::size_t max_read_bytes(std::size_t input) { return 4 * input + (std::size_t{1} << 20); }

// Bytes allocated through operator new and not yet freed, and the most of them since
// the last reset. libFuzzer runs inputs on one thread; atomics keep any other honest.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted(std::size_t size, bool nothrow) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  const std::size_t now = live_bytes += malloc_usable_size(memory);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return memory;
}

void uncounted(void* memory) {
  if (memory == nullptr) return;
  live_bytes -= malloc_usable_size(memory);
  std::free(memory);
}

// The peak of live bytes above the level at the call, while `work` runs.
template <typename Work>
std::size_t peak_allocation_of(Work&& work) {
  const std::size_t base = live_bytes.load();
  peak_bytes = base;
  work();
  return peak_bytes.load() - base;
}

}  // namespace

void* operator new(std::size_t size) { return counted(size, false); }
void* operator new[](std::size_t size) { return counted(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted(size, true);
}
void operator delete(void* memory) noexcept { uncounted(memory); }
void operator delete[](void* memory) noexcept { uncounted(memory); }
void operator delete(void* memory, std::size_t) noexcept { uncounted(memory); }
void operator delete[](void* memory, std::size_t) noexcept { uncounted(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { uncounted(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { uncounted(memory); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Refused or not, reading stays within the bound.
  // Both versions: the first (the pipeline alone) and the current one (with the names
  // of the classes).
  std::optional<vemora::ModelFileContent> file;
  const std::size_t peak = peak_allocation_of([&] {
    try {
      file.emplace(vemora::read_model_file(text));
    } catch (const vemora::ModelFileError&) {
    }
  });
  if (peak > max_read_bytes(size)) {
    std::fprintf(stderr, "reading %zu bytes allocated %zu bytes at its peak\n", size, peak);
    std::abort();
  }
  if (!file) return 0;
  // What was read writes back in the current version and reads back the same.
  const std::string named = vemora::write_model_text(file->pipeline, file->class_names);
  const vemora::ModelFileContent again = vemora::read_model_file(named);
  if (again.class_names != file->class_names ||
      vemora::write_model_text(again.pipeline, again.class_names) != named) {
    std::abort();
  }
  const vemora::GesturePipeline* pipeline = &file->pipeline;
  const std::string written = pipeline->to_text();
  if (vemora::GesturePipeline::from_text(written).to_text() != written) std::abort();
  // The first prediction takes the room for a window's kernel values and no more than
  // the model's stated cost.
  const vemora::SvmModel::Parts& parts = pipeline->svm_clf().parts();
  const std::size_t cost = vemora::DenseRbfClassifier::memory_bytes(
      parts.sv_total(), parts.feature_count, parts.class_count());
  const std::vector<double> window(pipeline->feature_names().size(), 0.5);
  const std::size_t predicted = peak_allocation_of([&] { (void)pipeline->predict(window); });
  if (predicted > cost) {
    std::fprintf(stderr, "the first prediction allocated %zu bytes, the model states %zu\n",
                 predicted, cost);
    std::abort();
  }
  return 0;
}
