#include "utf8_console.h"

#include "core/console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vemora {

#if defined(_WIN32)

Utf8Console::Utf8Console() noexcept {
  // GetConsoleOutputCP gives 0 when the process has no console (output to a file or pipe).
  const UINT current = ::GetConsoleOutputCP();
  if (current != 0 && current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    previous_code_page_ = current;
  }
}

Utf8Console::~Utf8Console() {
  // The lines still queued are written while the console reads UTF-8.
  console::flush();
  if (previous_code_page_ != 0) ::SetConsoleOutputCP(previous_code_page_);
}

#else

Utf8Console::Utf8Console() noexcept = default;
Utf8Console::~Utf8Console() = default;

#endif

}  // namespace vemora
