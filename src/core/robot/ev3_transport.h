#pragma once
// How command bytes reach a brick. Implementations: RfcommTransport (Bluetooth, Linux and
// Windows), SerialTransport (a serial port, as a paired brick also appears) and
// FdTransport (any POSIX file descriptor; the tests' socket pairs and the fake brick).
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace vemora::ev3 {

inline constexpr std::chrono::milliseconds default_write_timeout{1000};

class Ev3Transport {
 public:
  virtual ~Ev3Transport() = default;

  // Hands every byte to the link within the transport's write time-out, or throws
  // RobotError. Never raises SIGPIPE. After a failure part of the bytes may have gone.
  virtual void send(std::span<const std::uint8_t> bytes) = 0;

  // What the transport talks to, for console lines ("Bluetooth 00:16:53:4A:1B:2C").
  virtual std::string describe() const = 0;
};

}  // namespace vemora::ev3
