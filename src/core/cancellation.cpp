/*
 * A flag guarded by a mutex is set by a request and announced through a condition variable, which
 * ends waits early.
 */
#include "core/cancellation.h"

namespace vemora {

void Cancellation::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  changed_.notify_all();
}

bool Cancellation::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

bool Cancellation::wait_for(std::chrono::steady_clock::duration duration) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping too, so an earlier request returns true at once.
  return changed_.wait_for(lock, duration, [this] { return requested_; });
}

}  // namespace vemora
