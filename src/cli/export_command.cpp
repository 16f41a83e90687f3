// vemora_cli export: a saved session as one BDF+ file for the field's viewers and
// toolboxes (bdf_export.h says what the file holds).
#include <filesystem>
#include <ostream>

#include "cli/command.h"
#include "cli/session_argument.h"
#include "core/session/bdf_export.h"
#include "core/utf8_path.h"

namespace vemora::cli {
namespace {

// Each entry gives the long name, the one-letter form (0 for none) and whether a value follows.
constexpr OptionSpec options[] = {{"bdf", 0, true}, {"rate", 0, true}};

constexpr std::string_view help =
    "Usage: vemora_cli export SESSION --bdf FILE [--rate N]\n"
    "\n"
    "Writes a saved session's recordings as one BDF+ file: the 20 signal columns of the\n"
    "raw files as channels with their units (FSR in V, gravity and linear acceleration in\n"
    "m s-2, angular velocity in rad/s, Euler angles in degree) and ranges, the gestures\n"
    "end to end in the order they were recorded, each with an annotation of its name at\n"
    "its onset, at the armband's sample rate as recorded (from the t column). An existing\n"
    "FILE is never replaced.\n"
    "\n"
    "  SESSION      a raw file of the save, or the save's folder and stamp (see train)\n"
    "  --bdf FILE   the BDF+ file to write\n"
    "  --rate N     samples per second instead of the rate estimated from t\n"
    "\n"
    "Exit codes: 0 exported, 1 the session does not read or the file cannot be written, "
    "2 usage.\n";

// Usage faults are thrown first, so a wrong command line exits as usage before a session is read
// or the build is judged.
int run(const ParsedArguments& arguments, Streams streams) {
  if (arguments.positional.size() != 1) throw UsageError("export takes one SESSION");
  const std::optional<std::string> target = arguments.value("bdf");
  if (!target) throw UsageError("--bdf FILE is required");
  // Without --rate the sample_rate member keeps its default, which leaves the rate to be estimated
  // from the t column.
  BdfExportOptions export_options;
  if (const std::optional<std::string> rate = arguments.value("rate")) {
    export_options.sample_rate = static_cast<unsigned>(count_value("--rate", *rate, 1));
  }
  // Asked before load_sessions, so that a build without libbiosig says so at once and not after
  // reading a long save.
  if (!bdf_export_available()) throw WorkError("this build cannot write BDF+ files (no libbiosig)");
  const std::vector<LoadedSession> sessions = load_sessions(arguments.positional, streams.err);
  const std::filesystem::path path = path_from_utf8(*target);
  // front() exists because exactly one argument was checked above and load_sessions returns one
  // element per argument or throws.
  const BdfExportSummary summary = export_bdf(sessions.front().session.raw, path, export_options);
  // Only this line goes to standard output; the reading progress went to the error stream.
  streams.out << bdf_exported_line(path, summary) << '\n';
  return exit_ok;
}

}  // namespace

const Command export_command{"export", "a saved session as one BDF+ file", help, options, run};

}  // namespace vemora::cli
