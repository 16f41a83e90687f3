// The counted read of a port without a receive buffer of its own (the Win32 port): the
// two counts are taken around a plain read. The POSIX port has its own, cheaper one.
#if defined(_WIN32)

#include "core/armband/serial_port.h"

namespace vemora {

SerialPort::CountedRead SerialPort::read_counted(std::size_t n) {
  CountedRead result;
  result.waiting_before = in_waiting();
  result.bytes = read(n);
  result.waiting_after = in_waiting();
  if (!result.bytes.empty()) {
    result.first_arrival = std::chrono::steady_clock::now();
    result.last_arrival = result.first_arrival;
  }
  return result;
}

}  // namespace vemora

#endif  // _WIN32
