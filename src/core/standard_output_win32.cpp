// Win32 standard output (see standard_output.h). To a console the text goes as UTF-16
// through WriteConsoleW: a console's WriteFile reports what it wrote in characters rather
// than bytes on some systems (Windows 7 with the UTF-8 code page), so a loop on WriteFile
// would write the tail of non-ASCII text twice. Elsewhere (a pipe, a file) the bytes go
// to the handle as they are, without the C runtime's text-mode translation or its locks.
#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <string>

#include "core/standard_output.h"
#include "core/windows_text.h"

namespace vemora {

namespace {

// Older consoles refuse a single write much above 64 KB.
constexpr std::size_t console_chunk = 8192;

bool is_console(HANDLE output) {
  DWORD mode = 0;
  return ::GetConsoleMode(output, &mode) != 0;
}

bool write_console(HANDLE console, std::string_view bytes) {
  const std::wstring text = windows::widen(bytes);
  std::wstring_view rest(text);
  while (!rest.empty()) {
    std::size_t chunk = std::min(rest.size(), console_chunk);
    // A surrogate pair is never split between two writes.
    if (chunk < rest.size() && IS_HIGH_SURROGATE(rest[chunk - 1])) --chunk;
    DWORD written = 0;
    if (!::WriteConsoleW(console, rest.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
        written == 0) {
      return false;
    }
    rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
  }
  return true;
}

bool write_bytes(HANDLE output, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(output, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(std::min<std::size_t>(written, bytes.size()));
  }
  return true;
}

}  // namespace

bool write_standard_output(std::string_view bytes) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A program started without a console or a redirection has nowhere to write.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  return is_console(output) ? write_console(output, bytes) : write_bytes(output, bytes);
}

}  // namespace vemora

#endif  // _WIN32
