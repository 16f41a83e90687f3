#pragma once
// How steady the predictions of a live test are: the share of consecutive predictions
// that change. A model that flickers between gestures while the wearer holds one would
// make a robot jerk, however good its accuracy looks.
#include <cstddef>
#include <optional>
#include <string>

namespace vemora {

class PredictionSteadiness {
 public:
  void add(int predicted);

  // Windows that followed another window of the same run, and those whose prediction
  // differed from the one before.
  std::size_t followers() const { return followers_; }
  std::size_t changes() const { return changes_; }

  // "Predictions changed at 12 of 240 windows (5.0 %)", or a plain line when no
  // prediction followed another.
  std::string line() const;

 private:
  std::optional<int> last_;
  std::size_t followers_ = 0;
  std::size_t changes_ = 0;
};

}  // namespace vemora
