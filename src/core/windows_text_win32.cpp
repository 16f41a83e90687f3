// Win32 only (see windows_text.h).
#if defined(_WIN32)

#include <fmt/format.h>
#include <windows.h>

#include "core/windows_text.h"

namespace vemora::windows {

std::wstring widen(std::string_view text) {
  // The conversion call fails for a length of 0, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Without an output buffer the call only counts the UTF-16 units needed; the second call fills
  // them in. As the input length is explicit, the view needs no closing NUL and none is counted.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address in buffer, hence the cast and the
  // LocalFree below. Inserts such as %1 stay as they are, since no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) message = narrow(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  // The system's messages end with a line break: a console line must not.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) return fmt::format("error {}", code);
  return fmt::format("{} (error {})", message, code);
}

}  // namespace vemora::windows

#endif  // _WIN32
