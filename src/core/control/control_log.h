#pragma once
// The post-processed decisions of a live test that ran with post-processing on: a row
// per classified window, kept beside the testing log (whose form stays as it is).
#include <vector>

#include "core/control/control_settings.h"
#include "core/control/decision_filter.h"

namespace vemora {

struct ControlRow {
  double time = 0.0;  // the wall-clock time of the window, as in the testing log
  int predicted = 0;  // the classifier's class, as in the testing log
  double confidence = 0.0;
  Decision decision;  // after rejection and vote; nothing: no gesture
};

struct ControlLog {
  ControlSettings settings;
  std::vector<ControlRow> rows;
};

}  // namespace vemora
