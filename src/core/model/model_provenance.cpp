/*
 * Builds the training record in stages: training_provenance starts it with an empty file list,
 * add_trained_session appends one entry per gesture, and stamp_unsaved fills in the missing stamps
 * once the save is known. Entries are only appended, so sessions are recorded in the order they
 * are added.
 */
#include "core/model/model_provenance.h"

#include "core/armband/columns.h"
#include "core/model/training_set.h"
#include "core/session/raw_file_hash.h"
#include "core/version.h"

namespace vemora {

ModelProvenance training_provenance(const std::array<bool, 5>& ticked) {
  ModelProvenance provenance;
  provenance.made_by = std::string(program_name_and_version);
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    if (ticked[i]) provenance.groups.emplace_back(channel_group_keys[i]);
  }
  provenance.window_length = window_length;
  provenance.window_step = nonoverlap;
  return provenance;
}

void add_trained_session(ModelProvenance& provenance, std::string_view stamp,
                         const OrderedMap<SampleRows>& recordings) {
  for (const auto& [gesture, rows] : recordings) {
    provenance.trained_on.push_back(
        TrainedFile{std::string(stamp), gesture, rows.size(), raw_file_sha256(rows)});
  }
}

void stamp_unsaved(ModelProvenance& provenance, std::string_view stamp) {
  for (TrainedFile& file : provenance.trained_on) {
    // Files from earlier saves keep their own stamp, so a model trained on old and new recordings
    // still points to each source.
    if (file.stamp.empty()) file.stamp = stamp;
  }
}

std::string group_keys_of(const std::array<bool, 5>& ticked, std::string_view separator) {
  std::string keys;
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    if (!ticked[i]) continue;
    if (!keys.empty()) keys += separator;
    keys += channel_group_keys[i];
  }
  return keys;
}

}  // namespace vemora
