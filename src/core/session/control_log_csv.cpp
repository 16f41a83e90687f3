/*
 * Gives each row of a control log one six-field CSV line; the vote length and threshold come from
 * the log's single settings, so those two columns repeat the same value down the file.
 */
#include "core/session/control_log_csv.h"

namespace vemora {

void write_control_log(CsvWriter& csv, const ControlLog& log) {
  csv.header({"time", "predicted", "confidence", "decision", "vote", "reject_below"});
  for (const ControlRow& row : log.rows) {
    csv.number(row.time);
    csv.whole_number(row.predicted);
    csv.number(row.confidence);
    if (row.decision) {
      csv.whole_number(*row.decision);
    } else {
      // The empty text still takes its comma, so the vote stays in the fifth column.
      csv.field("");
    }
    csv.whole_number(static_cast<long long>(log.settings.vote_length));
    if (log.settings.reject_below) {
      csv.number(*log.settings.reject_below);
    } else {
      csv.field("");
    }
    csv.end_row();
  }
}

}  // namespace vemora
