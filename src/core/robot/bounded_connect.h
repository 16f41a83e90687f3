#pragma once
// connect() that gives up after a time-out, for any socket family: the socket must be
// non-blocking; the connect is started and then waited for with poll.
#include <sys/socket.h>

#include <chrono>

#include "core/cancellation.h"

namespace vemora::ev3 {

// 0 once connected, ETIMEDOUT when no answer came within `timeout`, ECANCELED soon after
// `cancellation` (if given) is requested, otherwise the errno value of the failure.
int connect_within(int fd, const sockaddr* peer, socklen_t peer_size,
                   std::chrono::milliseconds timeout, const Cancellation* cancellation = nullptr);

}  // namespace vemora::ev3
