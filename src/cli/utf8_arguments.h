#pragma once
// The program's arguments as UTF-8, the form every string of the program takes. On Linux
// argv holds the bytes as given. On Windows argv is converted to the ANSI code page,
// which cannot hold most file names beyond it ("Sitzung ñandú 手" becomes question
// marks), so the arguments are taken from the wide command line instead (one translation
// unit per platform).
#include <string>
#include <string_view>
#include <vector>

namespace vemora::cli {

// The arguments after the program's name.
std::vector<std::string> utf8_arguments(int argc, char** argv);

#if defined(_WIN32)
// The arguments after the program's name in a command line as Windows splits it
// (CommandLineToArgvW: blanks separate, double quotes group, backslashes before a quote
// escape it), each in UTF-8.
std::vector<std::string> arguments_of_command_line(std::wstring_view command_line);
#endif

}  // namespace vemora::cli
