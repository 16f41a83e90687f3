// vemora_cli: see cli.h. The results are gathered and written once the command is done,
// so that a command that fails midway leaves no half a table on standard output.
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console_to_error.h"
#include "cli/utf8_arguments.h"
#include "core/console.h"

int main(int argc, char** argv) {
  vemora::cli::send_console_to_error();
  std::vector<std::string> args;
  try {
    args = vemora::cli::utf8_arguments(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "vemora_cli: " << error.what() << '\n';
    return 1;
  }
  std::ostringstream results;
  const int code = vemora::cli::run_cli(args, results, std::cerr);
  vemora::console::flush();
  std::cerr.flush();
  if (!vemora::cli::write_results(results.str()) && code == 0) return 1;
  return code;
}
