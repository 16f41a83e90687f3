#pragma once
// The model report as a CSV file (written by Save Session beside the model it judges):
//
//   gesture,class,windows,recall,precision        one row per gesture, in class order
//   closed,1,20,0.95,0.9047619047619048
//   ...
//   true/predicted,closed,flexion,...             the confusion matrix: a row per true
//   closed,19,1,...                               gesture, a column per predicted one
//   threshold,rejection_rate,error_rate           the rejection curve of the held-out
//   -1.0,0.0,0.05                                 windows (held_out_decisions.h), one row
//   ...                                           per threshold, ascending
//   vote,instability,accuracy                     each offered vote length, without
//   1,0.12,0.93                                   rejection: instability and accuracy of
//   ...                                           its outputs (1: the plain decisions)
//   fold,svm_accuracy,lda_accuracy                each fold's accuracy of the classifier
//   1,0.95,0.9                                    and of the linear discriminant baseline,
//   ...                                           folds numbered from 1, then the row
//   all,0.93,0.88                                 "all" over every held-out window
//   made_by,groups,window_length,window_step,folds  what made the model judged, when
//   vemora_quelto 0.1.3,FMG GRAVITY,74,50,5         that is known (model_provenance.h):
//   stamp,gesture,rows,sha256                       its maker, groups, windows and folds,
//   2026_12_16_1030_,closed,1200,3f5a...            then each raw file trained on
//
// Shares are fractions (0..1) in the round-trip form of every CSV file; a precision with
// no window predicted as that gesture is "nan", and so is an error rate where every window
// was rejected. A gesture name holding a comma, a quote or a line break is quoted as CSV
// does (csv_writer.h).
#include "core/model/model_report.h"
#include "core/session/csv_writer.h"

namespace vemora {

void write_model_report(CsvWriter& csv, const ModelReport& report);

}  // namespace vemora
