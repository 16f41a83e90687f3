// POSIX only: descriptors and poll().
#if !defined(_WIN32)

#include "core/robot/fd_transport.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/robot/robot_error.h"

namespace vemora::ev3 {
namespace {

using Clock = std::chrono::steady_clock;

// write() with SIGPIPE blocked for this thread; a SIGPIPE the write raised is taken off
// the pending set again so it is never delivered. One that was already pending is left.
long write_without_sigpipe(int fd, const std::uint8_t* data, std::size_t size) {
  // sigset_t has to be filled by sigemptyset before a signal is added; the same set then serves to
  // block SIGPIPE and to take it back.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // Noted before the write because standard signals do not queue: a SIGPIPE from the write would
  // merge with one already pending, and taking it would swallow the earlier one too.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  const long written = ::write(fd, data, size);
  // The signal calls below may overwrite errno, and send() chooses between retrying, waiting and
  // throwing by the write's own value.
  const int saved_errno = errno;
  if (written < 0 && saved_errno == EPIPE && !was_pending) {
    const timespec no_wait{};
    // With a zero time-out this takes the pending signal without waiting; only an interruption by
    // another signal repeats it.
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  // Restored only once the signal is taken, as unblocking with it still pending would deliver it.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved_errno;
  return written;
}

// Rounds up, so 0.3 ms left gives 1. Rounding down would give 0, which send() takes as time-out,
// before the deadline has passed. A deadline already behind gives 0, never a negative number,
// which poll() would take as waiting without limit.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

FdTransport::FdTransport(UniqueFd fd, std::chrono::milliseconds write_timeout,
                         std::string description)
    : fd_(std::move(fd)), write_timeout_(write_timeout), description_(std::move(description)) {
  struct stat status {};
  if (!fd_ || ::fstat(fd_.get(), &status) != 0) {
    throw RobotError("EV3 transport needs an open file descriptor");
  }
  is_socket_ = S_ISSOCK(status.st_mode);
  // The flags are read first so that F_SETFL adds O_NONBLOCK to them rather than replacing them.
  // They belong to the open file description, so duplicates of the descriptor become non-blocking
  // too.
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    throw RobotError(
        fmt::format("EV3 transport cannot use its descriptor: {}", std::strerror(errno)));
  }
  if (description_.empty()) {
    description_ = fmt::format("file descriptor {}", fd_.get());
  }
}

long FdTransport::write_some(const std::uint8_t* data, std::size_t size) const {
  if (is_socket_) {
    return ::send(fd_.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  return write_without_sigpipe(fd_.get(), data, size);
}

void FdTransport::send(std::span<const std::uint8_t> bytes) {
  // One deadline covers the whole span; a partial write does not renew it.
  const auto deadline = Clock::now() + write_timeout_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long written = write_some(bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      throw RobotError(fmt::format("sending to the EV3 brick over {} failed: {}", description_,
                                   std::strerror(errno)));
    }
    // The link is full: wait until it takes more, within what is left of the time-out.
    const int wait = milliseconds_left(deadline);
    // Checked only when the link takes nothing, so bytes accepted at once go out even with a zero
    // time-out.
    if (wait == 0) {
      throw RobotError(fmt::format("sending to the EV3 brick over {} timed out after {} ms",
                                   description_, write_timeout_.count()));
    }
    pollfd writable{fd_.get(), POLLOUT, 0};
    // Readiness, expiry and EINTR all lead back to the loop, where the next write either makes
    // progress, reports the link's real error or comes to the deadline check.
    if (::poll(&writable, 1, wait) < 0 && errno != EINTR) {
      throw RobotError(fmt::format("waiting for the EV3 brick over {} failed: {}", description_,
                                   std::strerror(errno)));
    }
  }
}

std::string FdTransport::describe() const { return description_; }

}  // namespace vemora::ev3

#endif  // !_WIN32
