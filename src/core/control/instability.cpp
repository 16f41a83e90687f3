/*
 * Compares each decision with the one before it; the first only sets the reference, so three
 * decisions make two followers.
 */
#include "core/control/instability.h"

namespace vemora {

void Instability::add(const Decision& decision) {
  if (last_) {
    ++followers_;
    if (*last_ != decision) ++changes_;
  }
  last_ = decision;
}

double Instability::share() const {
  return followers_ == 0 ? 0.0 : static_cast<double>(changes_) / static_cast<double>(followers_);
}

}  // namespace vemora
