/*
 * Answers the arguments that ask for information by writing to the given stream and returning an
 * exit code, without touching Qt. Arguments are compared as whole strings at any position, and the
 * rest are passed over without complaint.
 */
#include "information_options.h"

#include <algorithm>

#include "core/version.h"

namespace vemora {
namespace {

constexpr const char* help_text =
    "Usage: vemora_quelto [--version] [--help] [Qt options]\n"
    "\n"
    "Records the signals of a force-myography armband, trains a gesture classifier on them\n"
    "and tests it live, in a window with a console of its own lines beside it.\n"
    "\n"
    "Files:\n"
    "  Started in a folder that holds icons/ and hand_pic/, the program reads its pictures\n"
    "  there and saves sessions into it. Otherwise it reads the pictures installed with it\n"
    "  and works in the sessions folder \"Vemora Quelto\" in your documents folder, made on\n"
    "  first start; gesture pictures (PNG) you put in its hand_pic folder are offered too.\n"
    "\n"
    "Environment:\n"
    "  VEMORA_EXTRA_PORTS  ':'-separated serial ports scanned after the platform's own\n"
    "                      (the armband simulator's port, for one)\n"
    "  VEMORA_PORTS        ':'-separated ports scanned instead of the platform's own\n"
    "\n"
    "Options:\n"
    "  --version  print the program's name and version, then exit\n"
    "  --help     print this text, then exit\n";

// True when at least one argument equals one of the names exactly: "--version" matches,
// "--version=1" does not.
bool asked(const std::vector<std::string>& arguments, std::initializer_list<const char*> names) {
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return argument == name; });
  });
}

}  // namespace

std::optional<int> answer_information_options(const std::vector<std::string>& arguments,
                                              std::ostream& out) {
  // Help is looked for first, so "--version --help" prints the help text alone.
  if (asked(arguments, {"--help", "-h"})) {
    out << help_text;
    // An optional holding 0 is not an empty one: the caller has to test whether there is a value,
    // not whether the number is zero, or the program would start after answering.
    return 0;
  }
  if (asked(arguments, {"--version"})) {
    out << program_name_and_version << '\n';
    return 0;
  }
  return std::nullopt;
}

}  // namespace vemora
