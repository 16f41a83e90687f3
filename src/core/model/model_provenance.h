#pragma once
// What made a model: the program and its version, the channel groups, the window length
// and step, and every raw file it was trained on (the session's stamp, the gesture, the
// rows and the file's content hash). Model files (version 3) and model reports record it,
// so a model can be traced to its data and made again: the same files and groups give a
// byte-equal model file.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/ordered_map.h"

namespace vemora {

// One raw file's rows that a training took.
struct TrainedFile {
  // The stamp of the save that holds the file ("2026_12_16_1030_"). Empty for rows the
  // window recorded and has not saved yet: the save that writes the model fills in its
  // own stamp (stamp_unsaved), since it writes those rows as its raw files too.
  std::string stamp;
  std::string gesture;
  std::size_t rows = 0;
  std::string sha256;  // raw_file_hash.h

  bool operator==(const TrainedFile&) const = default;
};

struct ModelProvenance {
  std::string made_by;              // "vemora_quelto 0.1.3"
  std::vector<std::string> groups;  // channel_group_keys of the ticked groups, in group order
  std::size_t window_length = 0;    // rows per RMS window
  std::size_t window_step = 0;      // rows between the ends of two windows
  std::vector<TrainedFile> trained_on;

  bool operator==(const ModelProvenance&) const = default;
};

// This program, the ticked groups and the training's windows; no files yet.
ModelProvenance training_provenance(const std::array<bool, 5>& ticked);

// Adds one session's recordings, gesture by gesture in their order, each hashed.
void add_trained_session(ModelProvenance& provenance, std::string_view stamp,
                         const OrderedMap<SampleRows>& recordings);

// Gives every file without a stamp the stamp of the save that writes it.
void stamp_unsaved(ModelProvenance& provenance, std::string_view stamp);

// The ticked groups' keys joined by `separator` ("FMG,GRAVITY").
std::string group_keys_of(const std::array<bool, 5>& ticked, std::string_view separator);

}  // namespace vemora
