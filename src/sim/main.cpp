// The armband simulator for people and scripts: prints the path of its port, then one
// line per command it receives (from the host, and from the wearer's control channel),
// until SIGINT, SIGTERM or SIGHUP (or until the simulated device vanishes, when a fault
// switch asks for that).
#include <fmt/format.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/text.h"
#include "core/version.h"
#include "sim/armband_simulator.h"
#include "sim/command_line.h"
#include "sim/port_file.h"
#include "sim/process_ties.h"
#include "sim/replay_recording.h"
#include "sim/wearer_control.h"

namespace {

using namespace vemora;

const char* command_meaning(char command) {
  switch (command) {
    case '0':
      return "handshake";
    case '2':
      return "start transmission";
    case '3':
      return "end transmission";
    case '4':
      return "reset gain";
    case '5':
      return "calibrate";
    case '6':
      return "close";
    default:
      return "ignored";
  }
}

// Blocks the stop signals in every thread (the simulator's thread inherits the mask)
// so that the main thread takes them with sigtimedwait.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void report_new_commands(const sim::ArmbandSimulator& simulator, std::size_t& reported) {
  const std::string commands = simulator.received_commands();
  for (; reported < commands.size(); ++reported) {
    const char command = commands[reported];
    console::print("command {}: {}; now gesture {}, {} frames sent",
                   text::byte_string(std::string_view(&command, 1)), command_meaning(command),
                   simulator.current_gesture(), simulator.frames_sent());
  }
}

// Every frame sent, one line each: the gesture pattern it carries and its bytes in
// hexadecimal, in the order sent.
void write_frame_log(const sim::ArmbandSimulator& simulator, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const sim::FrameLogEntry& entry : simulator.frame_log()) {
    std::string hex;
    hex.reserve(2 * entry.bytes.size());
    for (const char byte : entry.bytes)
      fmt::format_to(std::back_inserter(hex), "{:02x}", static_cast<unsigned char>(byte));
    out << entry.gesture << ' ' << hex << '\n';
  }
  if (!out.flush()) fmt::print(stderr, "vemora_armband_sim: cannot write the frame log {}\n", path);
}

// A line of the wearer's control channel: followed and reported, or reported as ignored.
void follow_wearer_line(sim::ArmbandSimulator& simulator, const std::string& text) {
  try {
    const std::optional<sim::WearerCommand> command = sim::parse_wearer_command(text);
    if (!command) return;
    if (command->release) {
      simulator.release_prompt();
      console::line("wearer control: release; the schedule leads again");
    } else {
      simulator.prompt(command->gesture);
      console::print("wearer control: prompt {}", command->gesture);
    }
  } catch (const std::exception& error) {
    std::string reason = error.what();
    if (const std::string prefix = "armband simulator: "; reason.starts_with(prefix))
      reason.erase(0, prefix.size());
    fmt::print(stderr, "vemora_armband_sim: wearer control: ignored the line '{}': {}\n",
               sim::printable_line(text), reason);
  }
}

int serve(const sim::CommandLine& line, const sigset_t& stop_signals) {
  sim::ArmbandSimulator simulator(line.options);
  std::optional<sim::PortFile> port_file;
  if (line.port_file) port_file.emplace(*line.port_file, simulator.port_path());
  // Made before the port is announced, so that whoever reads the port can write to it.
  std::optional<sim::WearerControl> wearer_control;
  if (line.wearer_control) {
    wearer_control.emplace(*line.wearer_control, [&simulator](const std::string& text) {
      follow_wearer_line(simulator, text);
    });
  }
  console::line(simulator.port_path());

  std::size_t reported = 0;
  const timespec tick{0, 200'000'000};
  for (;;) {
    const int signal = sigtimedwait(&stop_signals, nullptr, &tick);
    report_new_commands(simulator, reported);
    if (signal > 0 || simulator.vanished()) {
      if (simulator.vanished())
        console::print("armband gone after {} frames", simulator.frames_sent());
      if (line.frame_log_file) write_frame_log(simulator, *line.frame_log_file);
      return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = "vemora_armband_sim";
  // Nothing a starting script left open (its pipes, a port) is kept alive by us.
  sim::close_inherited_descriptors();
  sim::CommandLine line;
  try {
    line = sim::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const sim::UsageError& error) {
    fmt::print(stderr, "{}: {}\n{}\n", program, error.what(), sim::usage_line(program));
    return 2;
  }
  if (line.help) {
    fmt::print("{}", sim::help_text(program));
    return 0;
  }
  if (line.version) {
    fmt::print("{} {}\n", program, program_version);
    return 0;
  }
  // A long run would only grow the log; it is kept only to be written out.
  line.options.log_frames = line.frame_log_file.has_value();
  sim::ReplayRecording replay;  // lives as long as the simulator
  if (!line.replay_files.empty()) {
    // Every file is checked before the port exists: a value no frame can carry is
    // refused now, with its file and line, not halfway through a recording.
    try {
      replay = sim::load_replay(line.replay_files);
      line.options.replay = &replay;
    } catch (const std::exception& error) {
      fmt::print(stderr, "{}: cannot replay {}\n", program, error.what());
      return 2;
    }
  }
  // A reader of our standard output that went away must not end us before we clean up.
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t stop_signals = block_stop_signals();
  // Asked for after the signals are blocked, so that the parent's end arrives as a
  // SIGTERM taken by serve() and the port file is still removed.
  if (line.exit_with_parent && !sim::end_with_parent()) {
    fmt::print(stderr, "{}: the process that started us has already ended\n", program);
    return 1;
  }
  try {
    return serve(line, stop_signals);
  } catch (const std::exception& error) {
    fmt::print(stderr, "{}: {}\n", program, error.what());
    return 1;
  }
}
