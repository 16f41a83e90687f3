// BlueZ's RFCOMM sockets (see rfcomm_transport.h).
#if !defined(_WIN32)

#include "core/robot/rfcomm_transport.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/robot/bounded_connect.h"
#include "core/robot/fd_transport.h"
#include "core/robot/robot_error.h"

namespace vemora::ev3 {
namespace {

[[noreturn]] void fail(const Ev3Address& address, std::string_view reason) {
  throw RobotError(fmt::format("no EV3 link to {}: {}", address.to_string(), reason));
}

// Gives back a connected socket or throws; every failure goes through fail(), so the message names
// the address.
UniqueFd connect_rfcomm(const Ev3Address& address, std::chrono::milliseconds timeout,
                        const Cancellation* cancellation) {
  // Non-blocking from the start, so connect() does not hold the thread and the wait can be
  // bounded. SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
  UniqueFd fd(::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM));
  if (!fd) {
    fail(address, std::strerror(errno));
  }
  sockaddr_rc brick{};
  brick.rc_family = AF_BLUETOOTH;
  brick.rc_channel = static_cast<std::uint8_t>(ev3_rfcomm_channel);
  // The text was validated by Ev3Address, so str2ba's lenient parsing sees only good input.
  const std::string text = address.to_string();
  // str2ba stores the octets in reverse of the text's order, as BlueZ expects them.
  str2ba(text.c_str(), &brick.rc_bdaddr);
  // The outcome comes back as an error number, 0 for connected, so the checks below read `error`
  // and not errno.
  const int error = connect_within(fd.get(), reinterpret_cast<const sockaddr*>(&brick),
                                   sizeof brick, timeout, cancellation);
  // Time-out and cancellation get wording of their own, the first with the limit that was set;
  // other numbers use the system's text.
  if (error == ETIMEDOUT) {
    fail(address, fmt::format("no answer within {} ms", timeout.count()));
  }
  if (error == ECANCELED) {
    fail(address, "the connect was cancelled");
  }
  if (error != 0) {
    fail(address, std::strerror(error));
  }
  return fd;
}

}  // namespace

// The connect runs inside the initializer, before the FdTransport is made. A failure therefore
// leaves the constructor by exception, and a finished RfcommTransport has a link that was
// connected.
RfcommTransport::RfcommTransport(const Ev3Address& address,
                                 std::chrono::milliseconds connect_timeout,
                                 std::chrono::milliseconds write_timeout,
                                 const Cancellation* cancellation)
    : socket_(std::make_unique<FdTransport>(connect_rfcomm(address, connect_timeout, cancellation),
                                            write_timeout,
                                            fmt::format("Bluetooth {}", address.to_string()))) {}

// FdTransport applies the write time-out and throws the RobotError, which passes through
// unchanged.
void RfcommTransport::send(std::span<const std::uint8_t> bytes) { socket_->send(bytes); }

std::string RfcommTransport::describe() const { return socket_->describe(); }

}  // namespace vemora::ev3

#endif  // !_WIN32
