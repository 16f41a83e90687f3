#pragma once
// Standard output pointed at a pipe for the length of a test, and a thread that reads the
// pipe. While standard output is the pipe, a test makes no assertion: Google Test reports
// a failure on standard output, which may be the very pipe that is full or closed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vemora::testing {

class StdoutPipe {
 public:
  StdoutPipe() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    std::fflush(stdout);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(ends_[1], STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_IGN);  // as the programs do: a closed pipe is an error, not death
  }
  ~StdoutPipe() {
    restore();
    close_reader();
    if (reader_.joinable()) reader_.join();
  }
  StdoutPipe(const StdoutPipe&) = delete;
  StdoutPipe& operator=(const StdoutPipe&) = delete;

  // Shrinks the pipe to its least size and fills it, so that the next write blocks.
  void fill() {
    const int size = ::fcntl(ends_[1], F_SETPIPE_SZ, 4096);
    const std::string bytes(static_cast<std::size_t>(size), '#');
    if (size <= 0 || ::write(ends_[1], bytes.data(), bytes.size()) != size) {
      throw std::runtime_error("cannot fill the pipe");
    }
    filler_bytes_ = static_cast<std::size_t>(size);
  }

  // The reading end goes away, as when the reader of a program's output exits.
  void close_reader() {
    if (ends_[0] >= 0) ::close(ends_[0]);
    ends_[0] = -1;
  }

  // Starts reading everything that comes through the pipe (the filler is left out).
  void start_reading() {
    reader_ = std::thread([this] {
      char piece[1 << 16];
      for (;;) {
        const ssize_t got = ::read(ends_[0], piece, sizeof piece);
        if (got > 0) {
          std::lock_guard lock(mutex_);
          received_.append(piece, static_cast<std::size_t>(got));
          arrived_.notify_all();
        } else if (got == 0 || errno != EINTR) {
          return;
        }
      }
    });
  }

  // While reading: waits until `text` has come through the pipe after everything before
  // it (the filler is left out), for at most `limit`. Says whether it came.
  bool wait_for_ending(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] {
      return received_.size() >= filler_bytes_ + text.size() &&
             received_.compare(received_.size() - text.size(), text.size(), text) == 0;
    });
  }

  // Standard output is itself again, and the pipe has no writer left but the console's
  // writer while it is inside a write.
  void restore() {
    if (saved_stdout_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
    saved_stdout_ = -1;
    ::close(ends_[1]);
    ends_[1] = -1;
  }

  // Everything read after the filler, once the pipe has ended (call after restore()).
  std::string received() {
    if (reader_.joinable()) reader_.join();
    return received_.substr(std::min(filler_bytes_, received_.size()));
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_stdout_ = -1;
  std::size_t filler_bytes_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;  // under mutex_ while the reader runs
};

}  // namespace vemora::testing
