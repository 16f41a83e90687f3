#pragma once
// What every subcommand is: a name, its options, its help text and its work. A
// subcommand throws UsageError for a command line it cannot take and any other
// exception for work that failed; run_cli turns both into a message and an exit code.
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string_view>

#include "cli/arguments.h"

namespace vemora::cli {

// The exit codes of every subcommand.
enum ExitCode : int { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

// The command line asks for something the subcommand cannot do as asked.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The work could not be done (a training that failed, an output that exists).
class WorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Streams {
  std::ostream& out;  // the results
  std::ostream& err;  // progress and warnings
};

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for the program's own help
  std::string_view help;     // the whole --help text
  std::span<const OptionSpec> options;
  int (*run)(const ParsedArguments& arguments, Streams streams);
};

// The subcommands, one file each.
extern const Command train_command;
extern const Command evaluate_command;
extern const Command predict_command;
extern const Command export_command;
extern const Command info_command;

}  // namespace vemora::cli
