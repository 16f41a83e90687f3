// Winsock's Bluetooth RFCOMM sockets (see rfcomm_transport.h): AF_BTH to the brick's
// address on channel 1, connected without blocking and waited for with select(), so the
// connect is bounded and a cancellation ends it within one short step.
#if defined(_WIN32)

// clang-format off
#include <winsock2.h>
#include <ws2bth.h>
// clang-format on
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "core/robot/rfcomm_transport.h"
#include "core/robot/robot_error.h"
#include "core/windows_text.h"

namespace vemora::ev3 {
namespace {

using Clock = std::chrono::steady_clock;

// The wait for the answer is cut in steps this long when it can be cancelled.
constexpr std::chrono::milliseconds cancellation_look_step{20};

// Winsock is started once for the process and left started: other sockets of the
// program may still be open when a transport goes.
void start_winsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data{};
    const int error = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (error != 0) throw RobotError("Winsock cannot start: " + windows::error_text(error));
  });
}

// The time left until `deadline`, in a timeval for select(), at most `step` when given.
timeval time_left(Clock::time_point deadline, bool stepwise) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (stepwise) left = std::min(left, cancellation_look_step);
  const long ms = std::max<long>(static_cast<long>(left.count()), 0);
  return timeval{ms / 1000, (ms % 1000) * 1000};
}

// Owns one socket; closes it once.
class Socket {
 public:
  explicit Socket(SOCKET socket) : socket_(socket) {}
  ~Socket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

// Waits until `socket` is writable (connected) or has failed, or the deadline passes.
// 0 once writable, WSAETIMEDOUT, WSAECANCELLED, or the socket's error.
int wait_writable(SOCKET socket, Clock::time_point deadline, const Cancellation* cancellation) {
  for (;;) {
    if (cancellation != nullptr && cancellation->requested()) return WSAECANCELLED;
    if (Clock::now() >= deadline) return WSAETIMEDOUT;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval wait = time_left(deadline, cancellation != nullptr);
    const int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) return ::WSAGetLastError();
    if (FD_ISSET(socket, &failed)) {
      int error = 0;
      int length = sizeof error;
      ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      return error != 0 ? error : WSAECONNREFUSED;
    }
    if (FD_ISSET(socket, &writable)) return 0;
  }
}

// A connected non-blocking socket, every send bounded by the write time-out.
class WinsockTransport final : public Ev3Transport {
 public:
  WinsockTransport(std::unique_ptr<Socket> socket, std::chrono::milliseconds write_timeout,
                   std::string description)
      : socket_(std::move(socket)),
        write_timeout_(write_timeout),
        description_(std::move(description)) {}

  void send(std::span<const std::uint8_t> bytes) override {
    const auto deadline = Clock::now() + write_timeout_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      const int sent =
          ::send(socket_->get(), reinterpret_cast<const char*>(bytes.data() + done), chunk, 0);
      if (sent > 0) {
        done += static_cast<std::size_t>(sent);
        continue;
      }
      const int error = ::WSAGetLastError();
      if (error != WSAEWOULDBLOCK) {
        throw RobotError(fmt::format("sending to the EV3 brick over {} failed: {}", description_,
                                     windows::error_text(static_cast<unsigned long>(error))));
      }
      // The link is full: wait until it takes more, within what is left of the time-out.
      if (wait_writable(socket_->get(), deadline, nullptr) == WSAETIMEDOUT) {
        throw RobotError(fmt::format("sending to the EV3 brick over {} timed out after {} ms",
                                     description_, write_timeout_.count()));
      }
    }
  }

  std::string describe() const override { return description_; }

 private:
  std::unique_ptr<Socket> socket_;
  std::chrono::milliseconds write_timeout_;
  std::string description_;
};

[[noreturn]] void fail(const Ev3Address& address, std::string_view reason) {
  throw RobotError(fmt::format("no EV3 link to {}: {}", address.to_string(), reason));
}

[[noreturn]] void fail_with(const Ev3Address& address, int error) {
  fail(address, windows::error_text(static_cast<unsigned long>(error)));
}

// The 48-bit device address, the text's first octet the most significant.
BTH_ADDR device_address(const Ev3Address& address) {
  BTH_ADDR value = 0;
  for (const std::uint8_t octet : address.octets) value = value << 8 | octet;
  return value;
}

std::unique_ptr<Socket> connect_rfcomm(const Ev3Address& address, std::chrono::milliseconds timeout,
                                       const Cancellation* cancellation) {
  try {
    start_winsock();
  } catch (const RobotError& error) {
    fail(address, error.what());
  }
  auto socket = std::make_unique<Socket>(::socket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM));
  if (socket->get() == INVALID_SOCKET) fail_with(address, ::WSAGetLastError());
  u_long non_blocking = 1;
  if (::ioctlsocket(socket->get(), FIONBIO, &non_blocking) != 0) {
    fail_with(address, ::WSAGetLastError());
  }
  SOCKADDR_BTH brick{};
  brick.addressFamily = AF_BTH;
  brick.btAddr = device_address(address);
  brick.port = static_cast<ULONG>(ev3_rfcomm_channel);
  const auto deadline = Clock::now() + timeout;
  if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&brick), sizeof brick) != 0) {
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) fail_with(address, error);
    const int outcome = wait_writable(socket->get(), deadline, cancellation);
    if (outcome == WSAETIMEDOUT)
      fail(address, fmt::format("no answer within {} ms", timeout.count()));
    if (outcome == WSAECANCELLED) fail(address, "the connect was cancelled");
    if (outcome != 0) fail_with(address, outcome);
  }
  return socket;
}

}  // namespace

RfcommTransport::RfcommTransport(const Ev3Address& address,
                                 std::chrono::milliseconds connect_timeout,
                                 std::chrono::milliseconds write_timeout,
                                 const Cancellation* cancellation)
    : socket_(std::make_unique<WinsockTransport>(
          connect_rfcomm(address, connect_timeout, cancellation), write_timeout,
          fmt::format("Bluetooth {}", address.to_string()))) {}

void RfcommTransport::send(std::span<const std::uint8_t> bytes) { socket_->send(bytes); }

std::string RfcommTransport::describe() const { return socket_->describe(); }

}  // namespace vemora::ev3

#endif  // _WIN32
