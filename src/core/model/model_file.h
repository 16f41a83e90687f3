#pragma once
// The model file: a versioned, line-oriented text form of a fitted GesturePipeline
// (docs/model-file.md). Doubles are written in their shortest round-trip form, so a
// pipeline read back predicts exactly what the written one predicted.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/gesture_pipeline.h"
#include "core/model/model_provenance.h"

namespace vemora {

inline constexpr std::string_view model_file_magic = "vemora-gesture-model";
// Version 2 adds the `classes` line: the gesture name of every class number. Version 3
// adds what made the model (model_provenance.h). Files of versions 1 (the pipeline alone)
// and 2 are still read, and a model read from one is written back in its own version.
inline constexpr int model_file_version = 3;
inline constexpr int model_file_first_version = 1;
// A model file larger than this is refused before it is read.
inline constexpr std::size_t max_model_file_bytes = std::size_t{256} << 20;
// The most memory a model read from a file may take once it predicts (its numbers and
// one thread's room for a window: DenseRbfClassifier::memory_bytes). The reader works it
// out from the counts in the file's header and refuses a larger model before it takes
// any room for its support vectors. A model trained here, even on days of recording,
// takes a few megabytes.
inline constexpr std::size_t max_model_memory_bytes = std::size_t{512} << 20;

// Class number -> gesture name, as classification_definition holds it.
using ClassNames = std::map<int, std::string>;

// The longest gesture name a model file holds (in bytes, before escaping).
inline constexpr std::size_t max_class_name_bytes = 1024;
// The most raw files a version-3 file names as trained on.
inline constexpr std::size_t max_trained_files = 100'000;

// What a model file holds: the classifier and the names of its classes.
struct ModelFileContent {
  GesturePipeline pipeline;
  // Every class the classifier can answer has a name. A version-1 file names none: its
  // classes are named by their numbers ("1", "2", ...).
  ClassNames class_names;
  // What made it; only version 3 files record it.
  std::optional<ModelProvenance> provenance;
  int version = model_file_version;
};

// The text of a fitted pipeline with the names of its classes and what made it (the
// current version). Throws ModelFileError when it is unfitted, a class it can answer has
// no name, or a trained file has no stamp (stamp_unsaved gives it one).
std::string write_model_text(const GesturePipeline& pipeline, const ClassNames& class_names,
                             const ModelProvenance& provenance);

// The version-2 form, without what made the model: for a model read from a file that
// did not record it.
std::string write_model_text(const GesturePipeline& pipeline, const ClassNames& class_names);

// The form `content` was read in: version 3 when it records what made it, else version 2.
std::string write_model_text(const ModelFileContent& content);

// The pipeline alone, in the version-1 form that names no classes.
std::string write_model_text(const GesturePipeline& pipeline);

// A model file of either version. Throws ModelFileError naming the line and the fault,
// also when the model would take more than `memory_budget` bytes in memory.
ModelFileContent read_model_file(std::string_view text,
                                 std::size_t memory_budget = max_model_memory_bytes);

// Written safely (core/session/atomic_file.h): a temporary file beside `path`, flushed and
// renamed into place, as GesturePipeline::save does.
void save_model_file(const std::filesystem::path& path, const GesturePipeline& pipeline,
                     const ClassNames& class_names);
ModelFileContent load_model_file(const std::filesystem::path& path);

// The pipeline a model file's text (either version) describes. Every count is bounded,
// every size checked against the others and every number required finite (and gamma and
// the scales within what training gives) before anything is built; the model's memory is
// checked against max_model_memory_bytes before it is taken, and never exceeds 4 times
// the text. Throws ModelFileError naming the line and the fault.
GesturePipeline read_model_text(std::string_view text);

}  // namespace vemora
