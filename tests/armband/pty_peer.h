#pragma once
// The far end of a real pseudo-terminal for tests of the port layer: the test opens the
// slave path through SerialPort and plays the device on the master side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace vemora::testing {

class PtyPeer {
 public:
  PtyPeer() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    path_ = name;
    // Raw before anyone writes: a slave in its default cooked mode echoes what the master
    // sends and holds bytes back until a line feed.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPeer() { vanish(); }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& path() const { return path_; }

  // Sends bytes to the host, as the device would.
  void send(const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else {
        pollfd entry{master_, POLLOUT, 0};
        ::poll(&entry, 1, 100);
      }
    }
  }

  // Sends what fits into the pseudo-terminal right now; returns how much that was.
  std::size_t offer(const std::string& bytes) const {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  // What the host wrote, collected for at most `within` (returns early once `expected`
  // bytes are in).
  std::string received(std::chrono::milliseconds within = std::chrono::milliseconds(200),
                       std::size_t expected = SIZE_MAX) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else {
        pollfd entry{master_, POLLIN, 0};
        ::poll(&entry, 1, 10);
      }
    }
    return got;
  }

  // Closes both ends, as if the device had gone.
  void vanish() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Waits until `port` reports `count` waiting bytes (a pseudo-terminal hands bytes over
// from master to slave a moment after they were written).
template <typename Port>
bool wait_for_waiting(const Port& port, std::size_t count,
                      std::chrono::milliseconds within = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (port.in_waiting() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vemora::testing
