/*
 * Keeps the process's original output handle for results and puts the standard error handle in its
 * place for everything else.
 */
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "cli/console_to_error.h"

namespace vemora::cli {
namespace {

// Stays invalid until send_console_to_error() runs; write_results() then falls back to the current
// standard output.
HANDLE results_handle = INVALID_HANDLE_VALUE;

}  // namespace

void send_console_to_error() {
  results_handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // The console's writer asks for the standard output handle at every write.
  ::SetStdHandle(STD_OUTPUT_HANDLE, ::GetStdHandle(STD_ERROR_HANDLE));
}

bool write_results(std::string_view bytes) {
  const HANDLE output =
      results_handle != INVALID_HANDLE_VALUE ? results_handle : ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 65536.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    if (!::WriteFile(output, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace vemora::cli
