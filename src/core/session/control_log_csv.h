#pragma once
// The post-processed decisions of a live test as a CSV file (written by Save Session
// when the last live test ran with post-processing on), a row per classified window:
//
//   time,predicted,confidence,decision,vote,reject_below
//   1765950000.125,2,1.3764,2,5,0.5
//   1765950000.175,2,0.2211,,5,0.5
//
// time and predicted are the testing log's; confidence is the predicted class's weakest
// one-versus-one margin; decision is the class after rejection and vote, empty when no
// gesture was decided; vote is the vote length (1: no vote) and reject_below the
// threshold (empty: no rejection). Numbers in the round-trip form of every CSV file.
#include "core/control/control_log.h"
#include "core/session/csv_writer.h"

namespace vemora {

void write_control_log(CsvWriter& csv, const ControlLog& log);

}  // namespace vemora
