#pragma once
// The window program's --version and --help: answered before the application object
// exists, so that they work without a display (help2man, a packaging check, a terminal
// over SSH). Every other argument is Qt's (-platform, -style, ...) and left to it.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vemora {

// `arguments` without the program name. The exit code when one of them asked for
// information (written to `out`), nothing when the program should start.
std::optional<int> answer_information_options(const std::vector<std::string>& arguments,
                                              std::ostream& out);

}  // namespace vemora
