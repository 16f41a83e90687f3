/*
 * Splits the process's wide command line with the Windows shell's own rules and converts each
 * argument to UTF-8, so argc and argv go unused.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <stdexcept>

#include "cli/utf8_arguments.h"
#include "core/windows_text.h"

namespace vemora::cli {

std::vector<std::string> arguments_of_command_line(std::wstring_view command_line) {
  // The copy ends in a null, which the call needs and a string_view does not promise.
  const std::wstring text(command_line);
  int count = 0;
  LPWSTR* const split = ::CommandLineToArgvW(text.c_str(), &count);
  if (split == nullptr) {
    throw std::runtime_error("the command line could not be read: " +
                             windows::error_text(::GetLastError()));
  }
  // The array is released with LocalFree even when a conversion below throws.
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> owned(split, &::LocalFree);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::narrow(split[i]));
  return arguments;
}

std::vector<std::string> utf8_arguments(int /*argc*/, char** /*argv*/) {
  return arguments_of_command_line(::GetCommandLineW());
}

}  // namespace vemora::cli
