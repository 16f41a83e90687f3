#pragma once
// Each stream's link figures as a CSV file (written by Save Session when a stream ran),
// one row per stream in the order they ran:
//
//   stream,gesture,frames,bytes_dropped,stalls,longest_stall_s,outages,longest_outage_s
//   recording,closed,1441,0,1,0.7,0,0.0
//   testing,,880,12,0,0.0,1,2.5
//
// The stream is "recording" (a gesture's recording), "testing" (a live test, which
// has no gesture) or "motion_test" (a Motion Test, one stream for all its trials). Durations are seconds in the round-trip form of every CSV file.
#include <vector>

#include "core/session/csv_writer.h"
#include "core/session/data_struct.h"

namespace vemora {

void write_link_report(CsvWriter& csv, const std::vector<StreamLink>& streams);

}  // namespace vemora
