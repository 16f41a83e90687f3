#pragma once
// Text at the Win32 boundary: our strings are UTF-8, the wide ("W") functions take UTF-16,
// and every failure names the system's own reason for it.
#if defined(_WIN32)

#include <string>
#include <string_view>

namespace vemora::windows {

// UTF-8 to UTF-16; invalid sequences become U+FFFD, as the system does.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8.
std::string narrow(std::wstring_view text);

// The system's message for a GetLastError()/WSAGetLastError() code, one line, with the
// code itself: "Access is denied. (error 5)".
std::string error_text(unsigned long code);

}  // namespace vemora::windows

#endif  // _WIN32
