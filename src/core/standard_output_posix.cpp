// POSIX standard output (see standard_output.h).
#if !defined(_WIN32)

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/standard_output.h"

namespace vemora {

bool write_standard_output(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the output non-blocking: wait for room instead of spinning.
      pollfd output{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&output, 1, 50);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace vemora

#endif  // !_WIN32
