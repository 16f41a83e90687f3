#include "core/model/prediction_steadiness.h"

#include <fmt/format.h>

#include "core/model/model_report.h"

namespace vemora {

void PredictionSteadiness::add(int predicted) {
  if (last_) {
    ++followers_;
    if (*last_ != predicted) ++changes_;
  }
  last_ = predicted;
}

std::string PredictionSteadiness::line() const {
  if (followers_ == 0) {
    return "Predictions changed: no figure, fewer than two windows were classified";
  }
  return fmt::format("Predictions changed at {} of {} windows ({})", changes_, followers_,
                     percent(static_cast<double>(changes_) / static_cast<double>(followers_)));
}

}  // namespace vemora
