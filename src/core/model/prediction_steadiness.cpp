/*
 * Passes predictions to the counter and words its figures as text; without any followers a
 * percentage would mean nothing, so that case gets its own sentence.
 */
#include "core/model/prediction_steadiness.h"

#include <fmt/format.h>

#include "core/model/model_report.h"

namespace vemora {

void PredictionSteadiness::add(int predicted) { sequence_.add(predicted); }

std::string PredictionSteadiness::line() const {
  if (followers() == 0) {
    return "Predictions changed: no figure, fewer than two windows were classified";
  }
  return fmt::format("Predictions changed at {} of {} windows ({})", changes(), followers(),
                     percent(sequence_.share()));
}

}  // namespace vemora
