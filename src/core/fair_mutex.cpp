#include "core/fair_mutex.h"

namespace vemora {

void FairMutex::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(lock, [&] { return now_serving_ == ticket; });
}

void FairMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++now_serving_;
  }
  // Every waiter checks its ticket; only the next one goes on.
  turn_changed_.notify_all();
}

std::uint64_t FairMutex::waiting() const {
  std::lock_guard lock(mutex_);
  const std::uint64_t queued = next_ticket_ - now_serving_;  // the holder and its waiters
  return queued > 0 ? queued - 1 : 0;
}

}  // namespace vemora
