/*
 * Copies the arguments' bytes unchanged, leaving out argv[0], the program's name.
 */
#include "cli/utf8_arguments.h"

namespace vemora::cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace vemora::cli
