/*
 * Merges sessions into one map by appending copies of each gesture's rows, which leaves the
 * sessions passed in unchanged.
 */
#include "core/session/pooled_recordings.h"

namespace vemora {

OrderedMap<SampleRows> pool_recordings(const std::vector<OrderedMap<SampleRows>>& sessions) {
  OrderedMap<SampleRows> pooled;
  for (const OrderedMap<SampleRows>& session : sessions) {
    for (const auto& [gesture, rows] : session) {
      SampleRows& kept = pooled[gesture];
      kept.insert(kept.end(), rows.begin(), rows.end());
    }
  }
  return pooled;
}

}  // namespace vemora
