#pragma once
// How steady the predictions of a live test are: the share of consecutive predictions
// that change. A model that flickers between gestures while the wearer holds one would
// make a robot jerk, however good its accuracy looks.
#include <cstddef>
#include <string>

#include "core/control/instability.h"

namespace vemora {

class PredictionSteadiness {
 public:
  void add(int predicted);

  // Windows that followed another window of the same run, and those whose prediction
  // differed from the one before.
  std::size_t followers() const { return sequence_.followers(); }
  std::size_t changes() const { return sequence_.changes(); }

  // "Predictions changed at 12 of 240 windows (5.0 %)", or a plain line when no
  // prediction followed another.
  std::string line() const;

 private:
  Instability sequence_;  // the predictions, one after another
};

}  // namespace vemora
