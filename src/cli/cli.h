#pragma once
// vemora_cli: the window's training, judging and classifying over saved sessions, for
// scripts and for machines without a display. One program with subcommands (train,
// evaluate, predict, info); main() hands it the arguments and the two streams, and so do
// the tests, in-process.
#include <iosfwd>
#include <span>
#include <string>

namespace vemora::cli {

// Runs the subcommand that `args` names (args[0] is the subcommand, not the program).
// Results go to `out`, progress and errors to `err`. Returns the exit code
// (exit_code.h). Never throws.
int run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace vemora::cli
