#pragma once
// Several saved sessions taken as one: what a researcher trains on when one recording
// day is not enough.
#include <vector>

#include "core/armband/sample_row.h"
#include "core/ordered_map.h"

namespace vemora {

// The gestures of every session, each in the place of its first appearance (the first
// session's order, then gestures new in the second, ...); the rows of a gesture recorded
// in several sessions are appended in session order, as a second recording of a gesture
// in the window appends to the first.
OrderedMap<SampleRows> pool_recordings(const std::vector<OrderedMap<SampleRows>>& sessions);

}  // namespace vemora
