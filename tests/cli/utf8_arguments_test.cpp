// Windows only: the arguments come from the wide command line, so names beyond the ANSI
// code page arrive as typed.
#include "cli/utf8_arguments.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "core/utf8_path.h"
#include "core/windows_text.h"

namespace vemora::cli {
namespace {

TEST(Utf8Arguments, TheWideCommandLineIsSplitAsWindowsSplitsItIntoUtf8) {
  const struct {
    const wchar_t* command_line;
    std::vector<std::string> arguments;
  } cases[] = {
      {L"vemora_cli.exe", {}},
      {L"vemora_cli.exe info rec\\2026_12_16_1030_raw_closed.csv",
       {"info", "rec\\2026_12_16_1030_raw_closed.csv"}},
      // Letters beyond any one code page: Spanish, Chinese, Greek, and one beyond the BMP.
      {L"\"C:\\Program Files\\vemora_cli.exe\" train \"Sitzung \u00f1and\u00fa \u624b "
       L"\u03a9\u03bc\u03ad\u03b3\u03b1\\x_\" "
       L"-o \U0001F91A.sav",
       {"train",
        "Sitzung \xC3\xB1"
        "and\xC3\xBA \xE6\x89\x8B \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\\x_",
        "-o", "\xF0\x9F\xA4\x9A.sav"}},
      {L"vemora_cli.exe export \"a \\\"quoted\\\" name\" --bdf \"\"",
       {"export", "a \"quoted\" name", "--bdf", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arguments_of_command_line(c.command_line), c.arguments);
  }
}

// The built program itself (build/src/cli/ beside build/tests/), started through the wide
// command line as Explorer or a console starts it, with a session folder and a model
// name that no ANSI code page holds.
class Utf8ArgumentsProgramTest : public testing::CliTest {
 protected:
  static std::filesystem::path program() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path().parent_path() / "src" / "cli" /
           "vemora_cli.exe";
  }

  // The program's exit code, or -1 when it did not start.
  static long run_program(const std::wstring& arguments) {
    std::wstring command_line = L"\"" + program().wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
      return -1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<long>(code);
  }
};

TEST_F(Utf8ArgumentsProgramTest, TrainsOnASessionInAFolderBeyondTheCodePage) {
  ASSERT_TRUE(std::filesystem::exists(program())) << program();
  const std::string folder =
      "Sitzung \xC3\xB1"
      "and\xC3\xBA \xE6\x89\x8B";
  const std::filesystem::path session_folder = directory() / path_from_utf8(folder);
  std::filesystem::create_directory(session_folder);
  std::filesystem::current_path(session_folder);
  write_session(testing::first_stamp, testing::three_gestures);
  std::filesystem::current_path(directory());

  const std::wstring wide_folder = windows::widen(folder);
  EXPECT_EQ(run_program(L"train \"" + wide_folder + L"\\" + windows::widen(testing::first_stamp) +
                        L"\" --groups FMG -o \"" + wide_folder +
                        L"\\\u043c\u043e\u0434\u0435\u043b\u044c.sav\""),
            0);
  EXPECT_TRUE(
      std::filesystem::exists(session_folder / L"\u043c\u043e\u0434\u0435\u043b\u044c.sav"));
}

}  // namespace
}  // namespace vemora::cli
