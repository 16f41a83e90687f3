#pragma once
// A pipe that wakes a thread out of poll(): the thread polls its read end beside what it
// serves, and another thread writes a byte to wake it (to stop, or to look at a request).
namespace vemora::sim {

class WakePipe {
 public:
  // Throws std::system_error when the pipe cannot be made.
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int read_fd() const { return read_fd_; }
  void wake() const;
  // Takes every wake-up byte, so that the next poll() sleeps again.
  void drain() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace vemora::sim
