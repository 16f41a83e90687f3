/*
 * Picks a subcommand from the first argument and runs it in-process. run_cli answers the
 * program-wide help and version itself, otherwise finds the command in the table and hands the
 * remaining arguments to run_command, which parses them against that command's options and calls
 * its work. Exceptions end here as an exit code. Lookup and program help both read the table,
 * while the unknown-command message spells the names out by hand.
 */
#include "cli/cli.h"

#include <array>
#include <exception>
#include <ostream>

#include "cli/command.h"
#include "core/version.h"

namespace vemora::cli {
namespace {

// A new subcommand is one more file with its Command and one more entry here.
const std::array<const Command*, 5> commands = {&train_command, &evaluate_command, &predict_command,
                                                &export_command, &info_command};

void print_program_help(std::ostream& out) {
  out << "Usage: vemora_cli COMMAND [ARGUMENT...]\n"
         "Trains, judges and applies the gesture classifier on saved sessions, as the window\n"
         "program does, without a display.\n\nCommands:\n";
  for (const Command* command : commands) {
    // Pads names to a 10-column field: "evaluate" (8) gets 2 spaces. A name longer than 10 would
    // wrap the unsigned subtraction and make the string constructor throw.
    out << "  " << command->name << std::string(10 - command->name.size(), ' ') << command->summary
        << '\n';
  }
  out << "\nA SESSION is one save's raw files, named by any one of them\n"
         "(folder/2026_12_16_1030_raw_closed.csv) or by its folder and stamp\n"
         "(folder/2026_12_16_1030_).\n"
         "Exit codes: 0 done, 1 the work failed, 2 the command line is wrong.\n"
         "'vemora_cli --version' prints the program's version.\n"
         "'vemora_cli COMMAND --help' describes each command.\n";
}

const Command* find_command(std::string_view name) {
  for (const Command* command : commands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

int run_command(const Command& command, std::span<const std::string> args, Streams streams) {
  // Parsing sits inside the try as well, so a bad option and a failure in the command's own work
  // are reported the same way.
  try {
    const ParsedArguments parsed = parse_arguments(args, command.options);
    // Help is answered before the command runs, so it needs no sessions or other required
    // arguments.
    if (parsed.help) {
      streams.out << command.help;
      return exit_ok;
    }
    return command.run(parsed, streams);
  } catch (const UsageError& error) {
    streams.err << "vemora_cli " << command.name << ": " << error.what() << "\nTry 'vemora_cli "
                << command.name << " --help'.\n";
    return exit_usage;
  } catch (const std::exception& error) {
    streams.err << "vemora_cli " << command.name << ": " << error.what() << '\n';
    return exit_failed;
  } catch (...) {
    streams.err << "vemora_cli " << command.name << ": unknown error\n";
    return exit_failed;
  }
}

}  // namespace

int run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) {
      // A missing command is a usage error, so the help goes to the error stream and standard
      // output stays empty.
      print_program_help(err);
      return exit_usage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      print_program_help(out);
      return exit_ok;
    }
    if (args[0] == "--version") {
      out << "vemora_cli " << program_version << '\n';
      return exit_ok;
    }
    const Command* command = find_command(args[0]);
    if (command == nullptr) {
      err << "vemora_cli: unknown command '" << args[0]
          << "'; the commands are train, evaluate, predict, export and info (vemora_cli --help).\n";
      return exit_usage;
    }
    return run_command(*command, args.subspan(1), {out, err});
  } catch (...) {
    // Only writing to the streams themselves can get here.
    return exit_failed;
  }
}

}  // namespace vemora::cli
