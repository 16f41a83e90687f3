#pragma once
// How unsteady a sequence of decisions is: the share of decisions that differ from the
// one before ("no gesture" being a decision of its own). A model that flickers between
// gestures while the wearer holds one would make a robot jerk.
#include <cstddef>
#include <optional>

#include "core/control/decision_filter.h"

namespace vemora {

class Instability {
 public:
  void add(const Decision& decision);

  std::size_t followers() const { return followers_; }  // decisions after a first
  std::size_t changes() const { return changes_; }
  // changes / followers; 0 when no decision followed another.
  double share() const;

 private:
  std::optional<Decision> last_;
  std::size_t followers_ = 0;
  std::size_t changes_ = 0;
};

}  // namespace vemora
