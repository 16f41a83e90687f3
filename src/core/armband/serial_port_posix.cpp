// POSIX serial port: non-blocking descriptor in raw mode, every wait done with poll()
// against a deadline, so that read and write time-outs are totals for the call.
#if !defined(_WIN32)

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/armband/line_speed.h"
#include "core/armband/serial_port.h"

namespace vemora {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for at most `remaining` (rounded up to whole milliseconds so that a short rest
// of the time-out does not turn into a busy loop).
int poll_milliseconds(Clock::duration remaining) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

tcflag_t character_size(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

struct SerialPort::Impl {
  SerialSettings settings;
  std::string name;
  int fd = -1;

  std::string shown_name() const { return name.empty() ? std::string("(no port name)") : name; }

  [[noreturn]] void fail(std::string_view operation, std::string_view reason) const {
    throw PortError(fmt::format("Serial port {}: {} failed: {}", shown_name(), operation, reason));
  }
  [[noreturn]] void fail_errno(std::string_view operation, int error) const {
    fail(operation, std::strerror(error));
  }
  void require_open(std::string_view operation) const {
    if (fd < 0) fail(operation, "the port is not open");
  }

  // Blocks until `events` are possible or `remaining` has passed; returns false on
  // time-out. A device that has gone (hang-up, error) throws.
  bool wait_for(short events, Clock::duration remaining, std::string_view operation) const {
    pollfd entry{fd, events, 0};
    for (;;) {
      const int ready = ::poll(&entry, 1, poll_milliseconds(remaining));
      if (ready < 0) {
        if (errno == EINTR) continue;
        fail_errno(operation, errno);
      }
      if (ready == 0) return false;
      if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        fail(operation, "the device has gone");
      return true;
    }
  }

  void configure() const {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) fail_errno("configure", errno);
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= character_size(settings.data_bits);
    if (settings.parity == 'E') tio.c_cflag |= PARENB;
    if (settings.parity == 'O') tio.c_cflag |= PARENB | PARODD;
    if (settings.stop_bits == 2) tio.c_cflag |= CSTOPB;
    if (settings.flow_control) tio.c_cflag |= CRTSCTS;
    // Reads never block in the driver: the time-outs are ours, done with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) fail_errno("configure", errno);
    const std::string speed_error = line_speed::set(fd, settings.baud);
    if (!speed_error.empty()) fail(fmt::format("setting {} baud", settings.baud), speed_error);
  }
};

SerialPort::SerialPort() : SerialPort(SerialSettings{}) {}

SerialPort::SerialPort(SerialSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::set_port(const std::string& name) {
  if (impl_->fd >= 0) impl_->fail("setting the name " + name, "the port is open");
  impl_->name = name;
}

const std::string& SerialPort::port() const { return impl_->name; }

const SerialSettings& SerialPort::settings() const { return impl_->settings; }

void SerialPort::open() {
  if (impl_->fd >= 0) impl_->fail("open", "the port is already open");
  if (impl_->name.empty()) impl_->fail("open", "no port name is set");
  const int fd = ::open(impl_->name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) impl_->fail_errno("open", errno);
  impl_->fd = fd;
  try {
    if (!::isatty(fd)) impl_->fail("open", "not a serial device");
    impl_->configure();
  } catch (...) {
    close();
    throw;
  }
}

void SerialPort::close() noexcept {
  if (impl_->fd < 0) return;
  ::close(impl_->fd);
  impl_->fd = -1;
}

bool SerialPort::is_open() const { return impl_->fd >= 0; }

void SerialPort::write(const void* data, std::size_t size) {
  impl_->require_open("write");
  const auto* bytes = static_cast<const char*>(data);
  const auto deadline = Clock::now() + impl_->settings.write_timeout;
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t written = ::write(impl_->fd, bytes + sent, size - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) impl_->fail_errno("write", errno);
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero() || !impl_->wait_for(POLLOUT, remaining, "write")) {
      impl_->fail("write", fmt::format("time-out after {} ms ({} of {} bytes handed over)",
                                       impl_->settings.write_timeout.count(), sent, size));
    }
  }
}

std::string SerialPort::read(std::size_t n) {
  impl_->require_open("read");
  const auto deadline = Clock::now() + impl_->settings.read_timeout;
  std::string received(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t count = ::read(impl_->fd, received.data() + got, n - got);
    if (count > 0) {
      got += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) impl_->fail_errno("read", errno);
    // Nothing waiting right now: sleep until more arrives or the total time is up.
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) break;
    if (!impl_->wait_for(POLLIN, remaining, "read")) break;
  }
  received.resize(got);
  return received;
}

std::size_t SerialPort::in_waiting() const {
  impl_->require_open("counting waiting bytes");
  int waiting = 0;
  if (::ioctl(impl_->fd, FIONREAD, &waiting) != 0)
    impl_->fail_errno("counting waiting bytes", errno);
  return static_cast<std::size_t>(waiting);
}

void SerialPort::reset_input_buffer() {
  impl_->require_open("discarding input");
  if (::tcflush(impl_->fd, TCIFLUSH) != 0) impl_->fail_errno("discarding input", errno);
}

int SerialPort::line_speed() const {
  impl_->require_open("reading the line speed");
  const int speed = line_speed::get(impl_->fd);
  if (speed < 0) impl_->fail_errno("reading the line speed", errno);
  return speed;
}

std::string SerialPort::describe() const {
  const SerialSettings& s = impl_->settings;
  return fmt::format(
      "Serial port {} ({}): {} baud, {}{}{}, {}, read time-out {} ms, write time-out {} ms",
      impl_->shown_name(), is_open() ? "open" : "closed", s.baud, s.data_bits, s.parity,
      s.stop_bits, s.flow_control ? "RTS/CTS flow control" : "no flow control",
      s.read_timeout.count(), s.write_timeout.count());
}

void SerialPort::probe(const std::string& name) {
  // No reconfiguration: the device keeps whatever settings it has. O_NONBLOCK keeps the
  // open from waiting for a carrier on real serial lines.
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw PortError(fmt::format("Serial port {}: probe failed: {}", name, std::strerror(errno)));
  }
  const bool serial = ::isatty(fd) != 0;
  if (::close(fd) != 0) {
    throw PortError(
        fmt::format("Serial port {}: closing the probe failed: {}", name, std::strerror(errno)));
  }
  if (!serial)
    throw PortError(fmt::format("Serial port {}: probe failed: not a serial device", name));
}

}  // namespace vemora

#endif  // !_WIN32
