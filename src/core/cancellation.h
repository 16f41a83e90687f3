#pragma once
// A request to stop, shared between whoever ends the work (the closing window) and the
// long operations that should notice it soon: the connect scan, the drain of an armband
// that keeps sending, the robot's connect. Their pauses wait on it instead of sleeping,
// so a request ends a pause at once. Once requested it stays requested.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vemora {

class Cancellation {
 public:
  // Wakes every wait; harmless when repeated. Callable from any thread.
  void request();
  bool requested() const;

  // Waits for `duration` or until a request; true when one came (or had come before).
  bool wait_for(std::chrono::steady_clock::duration duration) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool requested_ = false;
};

}  // namespace vemora
