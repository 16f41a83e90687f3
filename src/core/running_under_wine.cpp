/*
 * Looks for wine_get_version in the loaded ntdll; builds for other platforms answer false without
 * looking.
 */
#include "core/running_under_wine.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vemora {

bool running_under_wine() noexcept {
#if defined(_WIN32)
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace vemora
