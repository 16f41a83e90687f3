/*
 * Wake-ups are bytes left in the pipe, so one sent before the other thread polls is still seen.
 * Both ends are non-blocking, which lets wake() return at once even when the pipe is full.
 */
#include "sim/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vemora::sim {

WakePipe::WakePipe() {
  int fds[2];
  if (::pipe(fds) != 0)
    throw std::system_error(errno, std::generic_category(), "armband simulator: pipe");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  for (int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

WakePipe::~WakePipe() {
  ::close(read_fd_);
  ::close(write_fd_);
}

void WakePipe::wake() const {
  const char byte = 1;
  [[maybe_unused]] auto ignored = ::write(write_fd_, &byte, 1);  // a full pipe wakes as well
}

void WakePipe::drain() const {
  char buffer[64];
  // Ends when read finds the pipe empty and returns -1.
  while (::read(read_fd_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace vemora::sim
