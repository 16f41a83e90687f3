// POSIX only: descriptors and poll().
#if !defined(_WIN32)

#include "core/robot/bounded_connect.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace vemora::ev3 {
namespace {

using Clock = std::chrono::steady_clock;

// The wait for the answer is cut in steps this long when it can be cancelled.
constexpr std::chrono::milliseconds cancellation_look_step{20};

int wait_for_connect(int fd, std::chrono::milliseconds timeout, const Cancellation* cancellation) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (cancellation != nullptr && cancellation->requested()) {
      return ECANCELED;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return ETIMEDOUT;
    }
    if (cancellation != nullptr) {
      left = std::min(left, cancellation_look_step);
    }
    pollfd connected{fd, POLLOUT, 0};
    const int ready = ::poll(&connected, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      return errno;
    }
    if (ready > 0) {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
      }
      return error;
    }
  }
}

}  // namespace

int connect_within(int fd, const sockaddr* peer, socklen_t peer_size,
                   std::chrono::milliseconds timeout, const Cancellation* cancellation) {
  if (::connect(fd, peer, peer_size) == 0) {
    return 0;
  }
  // EINTR leaves a non-blocking connect going on, just like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) {
    return errno;
  }
  return wait_for_connect(fd, timeout, cancellation);
}

}  // namespace vemora::ev3

#endif  // !_WIN32
