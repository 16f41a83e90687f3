// POSIX serial port: non-blocking descriptor in raw mode, every wait done with poll()
// against a deadline, so that read and write time-outs are totals for the call. Reads
// take in everything the device holds and hand it out from a buffer of the port's own.
#if !defined(_WIN32)

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/armband/line_speed.h"
#include "core/armband/serial_port.h"

namespace vemora {

namespace {

using Clock = std::chrono::steady_clock;

// With a cancellation to follow, waits are cut in steps this long to look at it.
constexpr auto cancellation_look_step = std::chrono::milliseconds(20);

// Waits for at most `remaining` (rounded up to whole milliseconds so that a short rest
// of the time-out does not turn into a busy loop).
int poll_milliseconds(Clock::duration remaining) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

constexpr std::string_view in_use_reason = "the port is in use by another program";

// Takes the port's advisory lock for this descriptor; false when another descriptor holds
// it. The lock goes with the descriptor's close. A system that cannot lock the device at
// all does not keep the armband from being used.
bool lock_exclusively(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The terminal's exclusive mode makes every further open of the tty fail with EBUSY
// (except for root, which is why the advisory lock comes first). It belongs to the tty,
// not to the descriptor, so it must be cleared before closing: otherwise it outlives us
// as long as anything else keeps the tty alive, and the next open fails. Returns whether
// it was set.
bool set_exclusive_mode(int fd) { return ::ioctl(fd, TIOCEXCL) == 0; }

int close_descriptor(int fd, bool exclusive_mode) {
  if (exclusive_mode) ::ioctl(fd, TIOCNXCL);
  return ::close(fd);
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
  bool exclusive_mode = false;  // set by this descriptor, to be cleared before it closes
  std::shared_ptr<const Cancellation> cancellation;
  // Bytes taken in from the device and not yet handed out, from `received_from` on. Each
  // read of the device takes all it holds (up to a chunk), so a frame reader makes one
  // system call per look instead of a count, a read and a count again.
  std::vector<char> received;
  std::size_t received_from = 0;
  // The last take-in found the device's queue empty (it returned less than a chunk): the
  // waiting count is then what `received` holds, with no need to ask the system.
  bool device_drained = false;
  // The take-ins that brought bytes during the counted read under way.
  std::optional<Clock::time_point> first_arrival;
  std::optional<Clock::time_point> last_arrival;

  static constexpr std::size_t take_in_chunk = 4096;

  std::size_t buffered() const { return received.size() - received_from; }

  void forget_received() {
    received.clear();
    received_from = 0;
    device_drained = false;
  }

  // Moves what the device holds, up to a chunk, into `received`; returns the bytes taken
  // (0 when there were none).
  std::size_t take_in() {
    if (received_from == received.size()) forget_received();
    const std::size_t before = received.size();
    received.resize(before + take_in_chunk);
    for (;;) {
      const ssize_t count = ::read(fd, received.data() + before, take_in_chunk);
      if (count < 0 && errno == EINTR) continue;
      const int error = errno;
      received.resize(before + static_cast<std::size_t>(count > 0 ? count : 0));
      if (count < 0 && error != EAGAIN && error != EWOULDBLOCK) fail_errno("read", error);
      device_drained = count < static_cast<ssize_t>(take_in_chunk);
      if (count <= 0) return 0;
      last_arrival = Clock::now();
      if (!first_arrival) first_arrival = last_arrival;
      return static_cast<std::size_t>(count);
    }
  }

  // Moves up to `n` buffered bytes to `out`; returns how many.
  std::size_t hand_out(char* out, std::size_t n) {
    const std::size_t count = std::min(n, buffered());
    if (count == 0) return 0;  // `out` may be an empty string's null data
    std::memcpy(out, received.data() + received_from, count);
    received_from += count;
    return count;
  }

  std::size_t device_waiting() const {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) fail_errno("counting waiting bytes", errno);
    return static_cast<std::size_t>(waiting);
  }

  // The waiting count: what was taken in and, unless the last take-in emptied the
  // device's queue, what the device still holds.
  std::size_t waiting() const { return buffered() + (device_drained ? 0 : device_waiting()); }

  bool cancelled() const { return cancellation && cancellation->requested(); }

  std::string shown_name() const { return name.empty() ? std::string("(no port name)") : name; }

  [[noreturn]] void fail(std::string_view operation, std::string_view reason) const {
    throw PortError(fmt::format("Serial port {}: {} failed: {}", shown_name(), operation, reason));
  }
  [[noreturn]] void fail_errno(std::string_view operation, int error) const {
    fail(operation, std::strerror(error));
  }
  [[noreturn]] void fail_in_use(std::string_view operation) const {
    throw PortInUse(
        fmt::format("Serial port {}: {} failed: {}", shown_name(), operation, in_use_reason));
  }
  void require_open(std::string_view operation) const {
    if (fd < 0) fail(operation, "the port is not open");
  }

  // Blocks until `events` are possible or the deadline has passed; returns false on
  // time-out or cancellation. A device that has gone (hang-up, error) throws. A signal
  // only shortens one poll: the time left is taken from the deadline again, so signals
  // never stretch it.
  bool wait_for(short events, Clock::time_point deadline, std::string_view operation) const {
    pollfd entry{fd, events, 0};
    for (;;) {
      if (cancelled()) return false;
      Clock::duration left = deadline - Clock::now();
      if (cancellation) left = std::min<Clock::duration>(left, cancellation_look_step);
      const int ready = ::poll(&entry, 1, poll_milliseconds(left));
      if (ready < 0) {
        if (errno == EINTR) continue;
        fail_errno(operation, errno);
      }
      if (ready == 0) {
        if (Clock::now() >= deadline) return false;
        continue;  // one step of a cancellable wait
      }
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

void SerialPort::set_cancellation(std::shared_ptr<const Cancellation> cancellation) {
  impl_->cancellation = std::move(cancellation);
}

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
  if (fd < 0 && errno == EBUSY) impl_->fail_in_use("open");  // another's exclusive mode
  if (fd < 0) impl_->fail_errno("open", errno);
  impl_->fd = fd;
  try {
    if (!::isatty(fd)) impl_->fail("open", "not a serial device");
    if (!lock_exclusively(fd)) impl_->fail_in_use("open");
    impl_->exclusive_mode = set_exclusive_mode(fd);
    impl_->configure();
  } catch (...) {
    close();
    throw;
  }
}

void SerialPort::close() noexcept {
  if (impl_->fd < 0) return;
  close_descriptor(impl_->fd, impl_->exclusive_mode);
  impl_->forget_received();
  impl_->fd = -1;
  impl_->exclusive_mode = false;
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
    if (Clock::now() >= deadline || !impl_->wait_for(POLLOUT, deadline, "write")) {
      if (impl_->cancelled()) impl_->fail("write", "cancelled, the port's owner is going");
      impl_->fail("write", fmt::format("time-out after {} ms ({} of {} bytes handed over)",
                                       impl_->settings.write_timeout.count(), sent, size));
    }
  }
}

std::string SerialPort::read(std::size_t n) {
  impl_->require_open("read");
  const auto deadline = Clock::now() + impl_->settings.read_timeout;
  std::string received(n, '\0');
  std::size_t got = impl_->hand_out(received.data(), n);
  while (got < n) {
    // The device held nothing more at the last look: sleep until more arrives or the
    // total time is up, then take it all in.
    if (impl_->device_drained) {
      if (Clock::now() >= deadline) break;
      if (!impl_->wait_for(POLLIN, deadline, "read")) break;
    }
    impl_->take_in();
    got += impl_->hand_out(received.data() + got, n - got);
  }
  received.resize(got);
  return received;
}

SerialPort::CountedRead SerialPort::read_counted(std::size_t n) {
  impl_->require_open("read");
  CountedRead result;
  impl_->first_arrival.reset();
  impl_->last_arrival.reset();
  impl_->take_in();
  result.waiting_before = impl_->waiting();
  result.bytes = read(n);
  result.waiting_after = impl_->waiting();
  result.first_arrival = impl_->first_arrival;
  result.last_arrival = impl_->last_arrival;
  return result;
}

std::size_t SerialPort::in_waiting() const {
  impl_->require_open("counting waiting bytes");
  return impl_->buffered() + impl_->device_waiting();
}

void SerialPort::reset_input_buffer() {
  impl_->require_open("discarding input");
  impl_->forget_received();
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
  if (fd < 0 && errno == EBUSY) {
    throw PortInUse(fmt::format("Serial port {}: probe failed: {}", name, in_use_reason));
  }
  if (fd < 0) {
    throw PortError(fmt::format("Serial port {}: probe failed: {}", name, std::strerror(errno)));
  }
  const bool serial = ::isatty(fd) != 0;
  if (serial && !lock_exclusively(fd)) {
    ::close(fd);
    throw PortInUse(fmt::format("Serial port {}: probe failed: {}", name, in_use_reason));
  }
  const bool exclusive_mode = serial && set_exclusive_mode(fd);
  if (close_descriptor(fd, exclusive_mode) != 0) {
    throw PortError(
        fmt::format("Serial port {}: closing the probe failed: {}", name, std::strerror(errno)));
  }
  if (!serial)
    throw PortError(fmt::format("Serial port {}: probe failed: not a serial device", name));
}

}  // namespace vemora

#endif  // !_WIN32
