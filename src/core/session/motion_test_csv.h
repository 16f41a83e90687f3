#pragma once
// The Motion Test's figures as a CSV file (written by Save Session after a Motion Test):
// its trials in the order they ran, a blank line, then the summary per gesture (in class
// order) and overall:
//
//   trial,gesture,class,selection_s,completion_s,completed,decisions,correct,realtime_accuracy
//   1,fist,1,0.62,1.48,1,22,20,0.9090909090909091
//   2,pinch,3,1.1,,0,87,12,0.13793103448275862
//   ...
//
//   gesture,trials,completed,completion_rate,mean_selection_s,mean_completion_s,realtime_accuracy
//   fist,3,3,1.0,0.6,1.5,0.9
//   pinch,3,0,0.0,1.3,,0.12
//   overall,6,3,0.5,0.85,1.5,0.5
//
// Times are seconds from the trial's start, shares fractions (0..1), both in the
// round-trip form of every CSV file; a time that does not exist (no correct decision, not
// completed, no trial with one) is an empty field. `completed` is 1 or 0. A trial's
// accuracy with no decision, and a summary's shares without trials or decisions, are 0. A
// gesture name holding a comma, a quote or a line break is quoted as CSV does
// (csv_writer.h). A test that Stop ended early has only the trials that ran to their end.
#include "core/control/motion_test.h"
#include "core/session/csv_writer.h"

namespace vemora {

void write_motion_test(CsvWriter& csv, const MotionTestResult& result);

}  // namespace vemora
