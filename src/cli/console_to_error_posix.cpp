#include <unistd.h>

#include <cerrno>

#include "cli/console_to_error.h"

namespace vemora::cli {
namespace {

int results_fd = STDOUT_FILENO;

}  // namespace

void send_console_to_error() {
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0) return;  // no standard output to keep: the lines stay where they were
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(saved);
    return;
  }
  results_fd = saved;
}

bool write_results(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(results_fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace vemora::cli
