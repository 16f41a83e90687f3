// Fuzzes the model file reader: any input must either load or give a ModelFileError,
// never crash, hang or allocate without bound. A pipeline that loads must write back
// text that loads to the same text, and must classify a window without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/model/gesture_pipeline.h"
#include "core/model/model_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const vemora::GesturePipeline pipeline = vemora::GesturePipeline::from_text(text);
    const std::string written = pipeline.to_text();
    if (vemora::GesturePipeline::from_text(written).to_text() != written) std::abort();
    const std::vector<double> window(pipeline.feature_names().size(), 0.5);
    (void)pipeline.predict(window);
  } catch (const vemora::ModelFileError&) {
  }
  return 0;
}
