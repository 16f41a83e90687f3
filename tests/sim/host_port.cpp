/*
 * Drives the host end of the simulator's port over a non-blocking descriptor: poll() does the
 * waiting and read() takes what has come. HostPort::read and wait_for_hangup fix one deadline at
 * their start and hand poll() what is left of it, so bytes trickling in do not restart the wait.
 * Bytes read go through decode_frame and sensor_means to nearest_gesture, which compares them with
 * the simulator's own fsr_pattern.
 */
#include "host_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "sim/frame_synthesizer.h"

namespace vemora::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  // Rounds up, since 0.4 ms passed on as 0 would make poll() return at once and end the wait
  // early. A deadline already passed gives 0, not a negative value, which poll() takes as no
  // limit.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

HostPort::HostPort(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  termios settings{};
  if (tcgetattr(fd_, &settings) == 0) {
    // Without raw mode the terminal layer could echo bytes or turn a carriage return into a line
    // feed, which would corrupt binary frames.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
}

HostPort::~HostPort() {
  if (fd_ >= 0) ::close(fd_);
}

void HostPort::write(std::string_view bytes) {
  if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::system_error(errno, std::generic_category(), "write");
}

std::string HostPort::read(std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string bytes;
  while (bytes.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, n - bytes.size()));
    if (got <= 0) {
      if (got < 0 && errno == EAGAIN) continue;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string HostPort::read_for(std::chrono::milliseconds duration) {
  return read(std::numeric_limits<std::size_t>::max(), duration);
}

std::string HostPort::read_until_quiet(std::chrono::milliseconds quiet,
                                       std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string bytes;
  while (Clock::now() < deadline) {
    // A window lasts the whole of `quiet` even when bytes come early in it: with 150 ms and the
    // last byte at 100 ms, the return comes at 300 ms.
    const std::string more = read_for(quiet);
    if (more.empty()) break;
    bytes += more;
  }
  return bytes;
}

bool HostPort::wait_for_hangup(std::chrono::milliseconds timeout, std::string* received) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready <= 0) return false;
    // Drains before it looks at POLLHUP, because a hang-up can be reported while the last bytes
    // are still unread.
    if (p.revents & POLLIN) {
      char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        if (received) received->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got == 0 || errno == EIO) return true;  // end of file or I/O error: gone
      if (errno != EAGAIN) return true;
    }
    if (p.revents & (POLLHUP | POLLERR)) return true;
  }
}

bool can_open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

Frame decode_frame(std::string_view bytes) {
  if (bytes.size() != 208) throw std::invalid_argument("a frame has 208 bytes");
  Frame frame;
  for (std::size_t s = 0; s < 20; ++s)
    for (std::size_t k = 0; k < 8; ++k)
      frame.fsr[s][k] = static_cast<unsigned char>(bytes[8 * s + k]);
  for (std::size_t i = 0; i < 12; ++i) {
    // Built by shifts, so the host's byte order plays no part: 00 00 80 3f gives 0x3f800000, which
    // is 1.0f.
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b)
      bits |= std::uint32_t{static_cast<unsigned char>(bytes[160 + 4 * i + b])} << (8 * b);
    std::memcpy(&frame.imu[i], &bits, sizeof bits);
  }
  return frame;
}

std::array<double, 8> sensor_means(const Frame& frame) {
  std::array<double, 8> means{};
  for (const auto& sample : frame.fsr)
    for (std::size_t k = 0; k < 8; ++k) means[k] += sample[k] / 20.0;
  return means;
}

int nearest_gesture(const Frame& frame, int count) {
  const auto means = sensor_means(frame);
  int best = -1;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int g = 0; g < count; ++g) {
    const FsrPattern pattern = fsr_pattern(g);
    double distance = 0;
    for (std::size_t k = 0; k < 8; ++k) distance += (means[k] - pattern[k]) * (means[k] - pattern[k]);
    // Squared distances rank the same as true ones. A tie keeps the lower number, and a count of 0
    // leaves -1.
    if (distance < best_distance) {
      best_distance = distance;
      best = g;
    }
  }
  return best;
}

}  // namespace vemora::sim::testing
