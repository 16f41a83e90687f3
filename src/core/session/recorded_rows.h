#pragma once
// What a save of the recordings covered, to tell whether the store holds rows that no
// save wrote: each gesture that holds rows, with its row count. Until the store is
// replaced (Reset data, Open Session) a gesture's rows are only ever added to, so a store
// whose counts differ from those of the last save holds rows that are not saved.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/ordered_map.h"

namespace vemora {

using RecordedRows = std::vector<std::pair<std::string, std::size_t>>;

RecordedRows recorded_rows(const OrderedMap<SampleRows>& raw);

}  // namespace vemora
