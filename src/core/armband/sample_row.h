#pragma once
// One decoded sample: 21 doubles in the column order of `header` (FSR_1..FSR_8 in volts,
// the twelve IMU values, and t, wall-clock seconds since the Unix epoch). Kept as a
// plain array so that long recordings cost 168 bytes a row and nothing more.
#include <array>
#include <vector>

#include "core/armband/columns.h"

namespace vemora {

using SampleRow = std::array<double, column_count>;
using SampleRows = std::vector<SampleRow>;

}  // namespace vemora
