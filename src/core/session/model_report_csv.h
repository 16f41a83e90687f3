#pragma once
// The model report as a CSV file (written by Save Session beside the model it judges):
//
//   gesture,class,windows,recall,precision        one row per gesture, in class order
//   closed,1,20,0.95,0.9047619047619048
//   ...
//   true/predicted,closed,flexion,...             the confusion matrix: a row per true
//   closed,19,1,...                               gesture, a column per predicted one
//
// Shares are fractions (0..1) in the round-trip form of every CSV file; a precision with
// no window predicted as that gesture is "nan". A gesture name holding a comma, a quote or
// a line break is quoted as CSV does (csv_writer.h).
#include "core/model/model_report.h"
#include "core/session/csv_writer.h"

namespace vemora {

void write_model_report(CsvWriter& csv, const ModelReport& report);

}  // namespace vemora
