#pragma once
// The model file: a versioned, line-oriented text form of a fitted GesturePipeline
// (docs/model-file.md). Doubles are written in their shortest round-trip form, so a
// pipeline read back predicts exactly what the written one predicted.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/model/gesture_pipeline.h"

namespace vemora {

inline constexpr std::string_view model_file_magic = "vemora-gesture-model";
inline constexpr int model_file_version = 1;
// A model file larger than this is refused before it is read.
inline constexpr std::size_t max_model_file_bytes = std::size_t{256} << 20;

// The text of a fitted pipeline. Throws ModelFileError when it is unfitted.
std::string write_model_text(const GesturePipeline& pipeline);

// The pipeline a model file's text describes. Every count is bounded, every size
// checked against the others and every number required finite before anything is built;
// allocation never exceeds what the text itself holds. Throws ModelFileError naming the
// line and the fault.
GesturePipeline read_model_text(std::string_view text);

}  // namespace vemora
