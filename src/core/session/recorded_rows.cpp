/*
 * Walks the map in its order and skips empty gestures, so they never alter the counts.
 */
#include "core/session/recorded_rows.h"

namespace vemora {

RecordedRows recorded_rows(const OrderedMap<SampleRows>& raw) {
  RecordedRows counts;
  for (const auto& [gesture, rows] : raw) {
    if (!rows.empty()) counts.emplace_back(gesture, rows.size());
  }
  return counts;
}

}  // namespace vemora
