#pragma once
// A mutual-exclusion lock that serves its callers in the order they asked for it (a
// ticket lock). With a plain mutex, a thread that releases the lock and takes it again at
// once (the recording job, frame after frame) keeps winning over a thread that is already
// waiting (Reset calibration on the GUI thread), which then waits for many reads instead
// of one. Here whoever waits is next. Usable with std::lock_guard and std::unique_lock;
// not recursive.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vemora {

class FairMutex {
 public:
  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  void lock();
  void unlock();

  // How many threads are waiting for the lock right now (not counting its holder).
  std::uint64_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;  // the ticket the next caller of lock() draws
  std::uint64_t now_serving_ = 0;  // the ticket whose holder may have the lock
};

}  // namespace vemora
