#pragma once
// Blocked k-fold cross-validation of the gesture pipeline: for each fold the whole
// pipeline (scaler and gamma included) is fitted anew on the training windows alone,
// exactly as Train Model fits it, and asked for the fold's test windows. The folds are
// contiguous blocks of each gesture's windows (blocked_folds.h).
//
// The same folds also give the figures for the live post-processing (the held-out
// classifications, each fold's gesture blocks voted on separately: held_out_decisions.h)
// and a linear discriminant baseline fitted on each fold's training windows after the
// fold's own scaler (linear_discriminant.h).
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "core/model/feature_table.h"
#include "core/model/model_report.h"

namespace vemora {

inline constexpr std::size_t report_folds = 5;

struct CrossValidation {
  std::optional<ModelReport> report;
  std::string why_not;  // a plain reason when there is no report
};

// `data` and `labels` as the training used them (svm_data and its class column);
// `gestures` names each class. `cancelled` is asked before each fold: when it says yes
// the work stops and the result holds no report. Never throws for bad data: the reason
// is in why_not.
CrossValidation cross_validate(const FeatureTable& data, std::span<const int> labels,
                               const std::map<int, std::string>& gestures,
                               std::size_t wanted_folds = report_folds,
                               const std::function<bool()>& cancelled = {});

}  // namespace vemora
