#pragma once
// An Ev3Transport over an open file descriptor that it owns: a socket, a pipe or a
// terminal. The descriptor is switched to non-blocking so that every write is bounded by
// the time-out; partial writes and EINTR are carried on, and a peer that has gone away
// gives RobotError, never SIGPIPE (MSG_NOSIGNAL on sockets, SIGPIPE held back and
// discarded around writes to anything else).
#include <chrono>
#include <string>

#include "core/robot/ev3_transport.h"
#include "core/robot/unique_fd.h"

namespace vemora::ev3 {

class FdTransport final : public Ev3Transport {
 public:
  // Throws RobotError when `fd` is not an open descriptor.
  explicit FdTransport(UniqueFd fd, std::chrono::milliseconds write_timeout = default_write_timeout,
                       std::string description = {});

  void send(std::span<const std::uint8_t> bytes) override;
  std::string describe() const override;

 private:
  long write_some(const std::uint8_t* data, std::size_t size) const;

  UniqueFd fd_;
  std::chrono::milliseconds write_timeout_;
  std::string description_;
  bool is_socket_ = false;
};

}  // namespace vemora::ev3
