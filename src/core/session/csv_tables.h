#pragma once
// The session's tables as CSV: a header line of column names, then one line per row.
// A table without rows gives its header line alone. A table whose parts disagree (an RMS
// table with more windows than class numbers, a ragged testing log) is refused with
// std::invalid_argument before anything is written, since it cannot be read back as one
// table.
#include <cstddef>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/model/feature_table.h"
#include "core/model/rms_table.h"
#include "core/session/csv_writer.h"
#include "core/session/data_struct.h"

namespace vemora {

// The 21 `header` columns, one line per sample.
void write_sample_rows(CsvWriter& out, const SampleRows& rows);

// The 21 `header` columns and `class`, one line per window.
void write_rms_table(CsvWriter& out, const RmsTable& table);

// The table's own columns; a table without columns gives an empty header line.
void write_feature_table(CsvWriter& out, const FeatureTable& table);

// Columns named by their positions 0..k+1: k RMS values, the class, the time. The rows
// decide k; `chosen_k` (the feature count of the last training) names the columns of a
// log without rows.
void write_testing_log(CsvWriter& out, const std::vector<TestingRow>& rows, std::size_t chosen_k);

}  // namespace vemora
