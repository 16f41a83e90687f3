// Win32 serial port: a COM port opened as "\\.\COMn" (which also reaches COM10 and above),
// line settings through the DCB, the read and write time-outs as totals through
// COMMTIMEOUTS. A COM port is exclusive by nature: a second open of it fails with
// ERROR_ACCESS_DENIED (or a sharing violation), which is the PortInUse case.
#if defined(_WIN32)

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/armband/serial_port.h"
#include "core/armband/wine_line_speed.h"
#include "core/console.h"
#include "core/running_under_wine.h"
#include "core/windows_text.h"

namespace vemora {

namespace {

using Clock = std::chrono::steady_clock;

// With a cancellation to follow, waits are cut in steps this long to look at it.
constexpr auto cancellation_look_step = std::chrono::milliseconds(20);

constexpr std::string_view in_use_reason = "the port is in use by another program";

// The device namespace path of a port name: "COM12" -> "\\.\COM12".
std::wstring device_path(const std::string& name) { return L"\\\\.\\" + windows::widen(name); }

bool held_by_another(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Opens the port for reading and writing, shared with nobody; INVALID_HANDLE_VALUE and
// GetLastError() on failure.
HANDLE open_device(const std::string& name) {
  return ::CreateFileW(device_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Whether an open handle is a serial device: a character device with a line state.
bool is_serial_device(HANDLE handle) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetCommState(handle, &dcb) != 0;
}

BYTE parity_of(char parity) {
  switch (parity) {
    case 'E':
      return EVENPARITY;
    case 'O':
      return ODDPARITY;
    default:
      return NOPARITY;
  }
}

DWORD whole_milliseconds(Clock::duration duration) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return ms > 0 ? static_cast<DWORD>(ms) : 0;
}

}  // namespace

struct SerialPort::Impl {
  SerialSettings settings;
  std::string name;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::shared_ptr<const Cancellation> cancellation;
  // The read and write time-outs the driver holds now, to set them only on a change.
  DWORD read_wait_ms = MAXDWORD;
  DWORD write_wait_ms = MAXDWORD;

  bool is_open() const { return handle != INVALID_HANDLE_VALUE; }
  bool cancelled() const { return cancellation && cancellation->requested(); }

  std::string shown_name() const { return name.empty() ? std::string("(no port name)") : name; }

  [[noreturn]] void fail(std::string_view operation, std::string_view reason) const {
    throw PortError(fmt::format("Serial port {}: {} failed: {}", shown_name(), operation, reason));
  }
  [[noreturn]] void fail_last_error(std::string_view operation) const {
    fail(operation, windows::error_text(::GetLastError()));
  }
  [[noreturn]] void fail_in_use(std::string_view operation) const {
    throw PortInUse(
        fmt::format("Serial port {}: {} failed: {}", shown_name(), operation, in_use_reason));
  }
  void require_open(std::string_view operation) const {
    if (!is_open()) fail(operation, "the port is not open");
  }

  // How long the next single driver wait may take: what is left of the call's time, in
  // short steps when a cancellation may cut it.
  DWORD next_wait(Clock::time_point deadline) const {
    Clock::duration left = deadline - Clock::now();
    if (cancellation) left = std::min<Clock::duration>(left, cancellation_look_step);
    return std::max<DWORD>(whole_milliseconds(left), 1);
  }

  // A read returns when its count is reached or `read_ms` has passed since it began
  // (interval and multiplier 0: a total for the call); a write likewise within `write_ms`.
  void set_waits(DWORD read_ms, DWORD write_ms, std::string_view operation) {
    if (read_ms == read_wait_ms && write_ms == write_wait_ms) return;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = read_ms;
    timeouts.WriteTotalTimeoutConstant = write_ms;
    if (!::SetCommTimeouts(handle, &timeouts)) fail_last_error(operation);
    read_wait_ms = read_ms;
    write_wait_ms = write_ms;
  }

  void configure() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) fail_last_error("configure");
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.data_bits);
    dcb.Parity = parity_of(settings.parity);
    dcb.StopBits = settings.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity == 'N' ? FALSE : TRUE;
    dcb.fOutxCtsFlow = settings.flow_control ? TRUE : FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = settings.flow_control ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    // An error (a parity or framing fault) must not stop every later read and write until
    // someone clears it.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(handle, &dcb)) {
      fail(fmt::format("setting {} baud", settings.baud), windows::error_text(::GetLastError()));
    }
    // A driver may round or refuse the speed silently: read it back.
    const int read_back = read_line_speed();
    if (read_back != settings.baud) {
      if (!wine_line_speed::accepted(running_under_wine(),
                                     std::getenv(wine_line_speed::switch_variable))) {
        fail(fmt::format("setting {} baud", settings.baud),
             "the device does not accept the line speed");
      }
      console::line(wine_line_speed::notice(shown_name(), settings.baud, read_back));
    }
    // A larger input queue than the default rides out a pause of the reader at 250000
    // baud; a driver that ignores the wish still works.
    ::SetupComm(handle, 1 << 16, 1 << 12);
    // Never 0: all-zero time-outs would make the driver wait without end.
    set_waits(std::max<DWORD>(whole_milliseconds(settings.read_timeout), 1),
              std::max<DWORD>(whole_milliseconds(settings.write_timeout), 1), "configure");
  }

  int read_line_speed() const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) fail_last_error("reading the line speed");
    return static_cast<int>(dcb.BaudRate);
  }

  // Whether the device is still there: a device that has vanished (unplugged, Bluetooth
  // link gone) lets its handle fail every further request.
  bool device_present() const {
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(handle, &errors, &status) != 0;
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
  if (impl_->is_open()) impl_->fail("setting the name " + name, "the port is open");
  impl_->name = name;
}

const std::string& SerialPort::port() const { return impl_->name; }

const SerialSettings& SerialPort::settings() const { return impl_->settings; }

void SerialPort::open() {
  if (impl_->is_open()) impl_->fail("open", "the port is already open");
  if (impl_->name.empty()) impl_->fail("open", "no port name is set");
  const HANDLE handle = open_device(impl_->name);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (held_by_another(error)) impl_->fail_in_use("open");
    impl_->fail("open", windows::error_text(error));
  }
  impl_->handle = handle;
  impl_->read_wait_ms = MAXDWORD;
  impl_->write_wait_ms = MAXDWORD;
  try {
    if (!is_serial_device(handle)) impl_->fail("open", "not a serial device");
    // Nothing is discarded: an armband that is already sending is judged by what it sent.
    impl_->configure();
  } catch (...) {
    close();
    throw;
  }
}

void SerialPort::close() noexcept {
  if (!impl_->is_open()) return;
  ::CloseHandle(impl_->handle);
  impl_->handle = INVALID_HANDLE_VALUE;
}

bool SerialPort::is_open() const { return impl_->is_open(); }

void SerialPort::write(const void* data, std::size_t size) {
  impl_->require_open("write");
  const auto* bytes = static_cast<const char*>(data);
  const auto deadline = Clock::now() + impl_->settings.write_timeout;
  std::size_t sent = 0;
  while (sent < size) {
    if (impl_->cancelled()) impl_->fail("write", "cancelled, the port's owner is going");
    if (Clock::now() >= deadline) {
      impl_->fail("write", fmt::format("time-out after {} ms ({} of {} bytes handed over)",
                                       impl_->settings.write_timeout.count(), sent, size));
    }
    impl_->set_waits(impl_->read_wait_ms, impl_->next_wait(deadline), "write");
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - sent, 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(impl_->handle, bytes + sent, chunk, &written, nullptr)) {
      impl_->fail_last_error("write");
    }
    sent += written;
  }
}

std::string SerialPort::read(std::size_t n) {
  impl_->require_open("read");
  const auto deadline = Clock::now() + impl_->settings.read_timeout;
  std::string received(n, '\0');
  std::size_t got = 0;
  while (got < n && !impl_->cancelled()) {
    impl_->set_waits(impl_->next_wait(deadline), impl_->write_wait_ms, "read");
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - got, 1 << 20));
    DWORD count = 0;
    if (!::ReadFile(impl_->handle, received.data() + got, chunk, &count, nullptr)) {
      impl_->fail_last_error("read");
    }
    got += count;
    if (got == n) break;
    // A short read is a time-out of the driver's wait, or the device has gone: a gone
    // device is told at once, as POSIX's hang-up is.
    if (!impl_->device_present()) impl_->fail("read", "the device has gone");
    if (Clock::now() >= deadline) break;
  }
  received.resize(got);
  return received;
}

std::size_t SerialPort::in_waiting() const {
  impl_->require_open("counting waiting bytes");
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(impl_->handle, &errors, &status)) {
    impl_->fail_last_error("counting waiting bytes");
  }
  return status.cbInQue;
}

void SerialPort::reset_input_buffer() {
  impl_->require_open("discarding input");
  if (!::PurgeComm(impl_->handle, PURGE_RXCLEAR | PURGE_RXABORT)) {
    impl_->fail_last_error("discarding input");
  }
}

int SerialPort::line_speed() const {
  impl_->require_open("reading the line speed");
  return impl_->read_line_speed();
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
  // No reconfiguration: the device keeps whatever settings it has.
  const HANDLE handle = open_device(name);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (held_by_another(error)) {
      throw PortInUse(fmt::format("Serial port {}: probe failed: {}", name, in_use_reason));
    }
    throw PortError(
        fmt::format("Serial port {}: probe failed: {}", name, windows::error_text(error)));
  }
  const bool serial = is_serial_device(handle);
  if (!::CloseHandle(handle)) {
    throw PortError(fmt::format("Serial port {}: closing the probe failed: {}", name,
                                windows::error_text(::GetLastError())));
  }
  if (!serial)
    throw PortError(fmt::format("Serial port {}: probe failed: not a serial device", name));
}

}  // namespace vemora

#endif  // _WIN32
