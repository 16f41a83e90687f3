#pragma once
// The simulator executable's command line: every option of SimulatorOptions, the port
// file, --help and --version. Parsing is strict: an unknown option, a missing value or a value
// that is not wholly a number in range is a usage error.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/armband_simulator.h"

namespace vemora::sim {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  SimulatorOptions options;
  std::optional<std::string> port_file;  // where to write the port's path
  // Where to write every frame sent, at exit: what a recording is checked against.
  std::optional<std::string> frame_log_file;
  bool help = false;
  bool version = false;
  bool exit_with_parent = false;  // end when the process that started us ends
  // The FIFO through which the wearer is prompted (wearer_control.h).
  std::optional<std::string> wearer_control;
  // Saved raw recordings to stream instead of synthetic frames (read by the caller, so
  // that parsing stays free of file access), and whether --rate set their pace.
  std::vector<std::string> replay_files;
  bool replay_cycle = false;
  bool rate_given = false;
};

// `arguments` without the program name. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// One line: the options in brief.
std::string usage_line(const std::string& program);
// Several lines: each option explained.
std::string help_text(const std::string& program);

}  // namespace vemora::sim
