#pragma once
// Turning recordings into the classifier's training set: each gesture's rows are cut
// (the first fifth and the last row dropped), reduced to 74-row RMS windows every 50
// rows, and numbered as a class in first-recorded order.
#include <cstddef>
#include <map>
#include <string>

#include "core/armband/sample_row.h"
#include "core/model/rms_table.h"
#include "core/ordered_map.h"

namespace vemora {

// The settings the preparation reads (settings_default).
inline constexpr double percentage_for_training = 0.8;
inline constexpr std::size_t nonoverlap = 50;                           // window step in rows
inline constexpr std::size_t overlap = 25;                              // history rows
inline constexpr std::size_t window_length = overlap + nonoverlap - 1;  // 74 rows

// The rows of one gesture kept for training: the first fifth (to the nearest row) and
// the last row are dropped. Prints "Data windows cut".
SampleRows cut_data(const SampleRows& rows);

// The number of windows that `kept_rows` kept rows give: 0 up to 100, then one more
// for every further 50 rows.
std::size_t window_count(std::size_t kept_rows);

// The RMS of all 21 columns (t included) over every window of the kept rows. The
// windows end before the cut points 100, 150, ... below the row count and are 74 rows
// long. The result's `classes` is left empty: the caller numbers the gesture. A value
// that is not a finite number makes its column's RMS in that window NaN or infinite;
// the window stays in the table (the RMS file shows it) and training leaves it out.
// Prints "Window RMS calculated".
RmsTable calculate_rms_over_windows(const SampleRows& rows);

// The data side of a training: what the window stores as raw_cut, cut_rms and
// classification_definition.
struct TrainingSet {
  OrderedMap<SampleRows> raw_cut;
  OrderedMap<RmsTable> cut_rms;  // `classes` filled with the gesture's class number
  std::map<int, std::string> classification_definition;
};

// Prepares the training set from the recordings (gesture -> rows in first-recorded
// order): one "Data windows cut" line per gesture, one "Window RMS calculated" line
// per gesture, then the class mapping as {1: 'closed', 2: 'flexion'}. Gestures are
// numbered 1, 2, ... in the order of `recordings`; a gesture without windows keeps its
// number and gets an empty table.
//
// Pure: it touches no shared state, so the window copies `raw` under the session lock,
// calls this without any lock, and puts the results in place under the lock.
TrainingSet prepare_training_set(const OrderedMap<SampleRows>& recordings);

}  // namespace vemora
