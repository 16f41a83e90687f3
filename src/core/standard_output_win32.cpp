// Win32 standard output (see standard_output.h): the bytes go to the handle as they are,
// without the C runtime's text-mode translation or its locks.
#if defined(_WIN32)

#include <windows.h>

#include <algorithm>

#include "core/standard_output.h"

namespace vemora {

bool write_standard_output(std::string_view bytes) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A program started without a console or a redirection has nowhere to write.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(output, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace vemora

#endif  // _WIN32
