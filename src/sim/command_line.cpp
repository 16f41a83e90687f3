/*
 * Turns the simulator's arguments into a CommandLine and builds its usage and help texts.
 * parse_command_line walks the arguments once and looks each option up in one of two tables:
 * flags, which take no value, and options whose setter runs the value through a parse helper and
 * stores it. --replay is handled apart, since it takes a varying number of arguments. Checks that
 * involve several options wait until the walk is over, so options may come in any order. Bad input
 * leaves as UsageError. The tables and the two texts are separate lists, so a new option has to be
 * entered in each.
 */
#include "sim/command_line.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace vemora::sim {
namespace {

// Reads the whole of `value` as one number, independent of the locale. std::from_chars skips no
// leading blanks and takes no plus sign, so " 5" and "+5" are refused. For an unsigned Number a
// minus sign is refused too, which is how --seed rejects "-1".
template <typename Number>
Number parse_number(const std::string& option, const std::string& value) {
  Number number{};
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // Comparing `stop` with `end` refuses trailing text: "50x" read as int stops at the x, and "5.0"
  // stops at the point. A number too large for the type comes back as an error code, not as a
  // wrapped value.
  if (value.empty() || error != std::errc() || stop != end)
    throw UsageError(fmt::format("{} needs a number, not '{}'", option, value));
  return number;
}

// Zero passes, because for several options it means the fault is off. Upper limits are left to
// validate(), which sees all the options together.
int parse_count(const std::string& option, const std::string& value) {
  const int count = parse_number<int>(option, value);
  if (count < 0) throw UsageError(fmt::format("{} must not be negative", option));
  return count;
}

std::chrono::milliseconds parse_seconds(const std::string& option, const std::string& value) {
  const double seconds = parse_number<double>(option, value);
  // std::from_chars accepts "nan" and "inf" for a double. A NaN would slip through both
  // comparisons, as each is false for it, so std::isfinite has to be asked as well. The limit of
  // one day also keeps the conversion below well inside the range of milliseconds.
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 86400.0)
    throw UsageError(fmt::format("{} must be 0..86400 seconds", option));
  // Rounds to the nearest millisecond instead of cutting off: 2.5 becomes 2500 ms, and 0.0004
  // becomes 0 ms.
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// One gesture or a comma list of them, added to those given before.
void add_never_performed(SimulatorOptions& options, const std::string& option,
                         const std::string& value) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = value.find(',', at);
    // For "1,3" the first pass takes one character from 0, the second starts at 2 and finds no
    // comma. The count is then npos - 2, which substr cuts down to the end of the string. An empty
    // entry, as in "1,,3" or after the comma in "1,", reaches parse_count as an empty string and
    // is refused.
    options.never_performs.push_back(parse_count(option, value.substr(at, comma - at)));
    if (comma == std::string::npos) return;
    at = comma + 1;
  }
}

// The match is exact and case-sensitive. It needs no option name for its message, as only
// --schedule uses it.
GestureSchedule parse_schedule(const std::string& value) {
  if (value == "start") return GestureSchedule::advance_on_start;
  if (value == "cycle") return GestureSchedule::cycle_while_streaming;
  if (value == "fixed") return GestureSchedule::fixed;
  throw UsageError(fmt::format("--schedule takes start, cycle or fixed, not '{}'", value));
}

// One character, or a byte written as 0xHH.
char parse_byte(const std::string& option, const std::string& value) {
  // A single character stands for itself, so "0" is the digit's character code and not the byte
  // zero, which has to be written 0x00.
  if (value.size() == 1) return value[0];
  if (value.size() == 4 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    // std::from_chars takes no 0x prefix in base 16, so reading starts behind it. "0x1F" gives 31;
    // "0x1G" stops before the G and falls through to the error below.
    unsigned byte = 0;
    const auto [stop, error] = std::from_chars(value.data() + 2, value.data() + 4, byte, 16);
    if (error == std::errc() && stop == value.data() + 4) return static_cast<char>(byte);
  }
  throw UsageError(fmt::format("{} takes one character or 0xHH, not '{}'", option, value));
}

using ValueSetter =
    std::function<void(CommandLine&, const std::string& option, const std::string&)>;
using FlagSetter = std::function<void(CommandLine&)>;

// Built on the first call and kept for the rest of the program. Returning a reference matters: the
// caller compares an iterator from one call with end() from another, which is valid only within
// the same map. The setters get the option's name for their error messages. Given twice, a plain
// option keeps its last value.
const std::map<std::string, ValueSetter>& value_options() {
  static const std::map<std::string, ValueSetter> options = {
      {"--rate",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.frames_per_second = parse_number<double>(o, v);
         // Remembered apart from the number, because a given "--rate 50" could not be told from
         // the default of 50 afterwards. Under replay the difference decides the pace.
         c.rate_given = true;
       }},
      {"--schedule", [](CommandLine& c, const std::string&,
                        const std::string& v) { c.options.schedule = parse_schedule(v); }},
      {"--cycle-seconds",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.cycle_period = parse_seconds(o, v);
       }},
      {"--gestures", [](CommandLine& c, const std::string& o,
                        const std::string& v) { c.options.gesture_count = parse_count(o, v); }},
      {"--first-gesture",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.first_gesture = parse_count(o, v);
       }},
      {"--seed", [](CommandLine& c, const std::string& o,
                    const std::string& v) { c.options.seed = parse_number<std::uint32_t>(o, v); }},
      {"--wrong-ack",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.wrong_acknowledgement = parse_byte(o, v);
       }},
      {"--short-frame-every",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.short_frame_every = parse_count(o, v);
       }},
      {"--short-frame-length",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.short_frame_length = parse_count(o, v);
       }},
      {"--nan-every", [](CommandLine& c, const std::string& o,
                         const std::string& v) { c.options.nan_every = parse_count(o, v); }},
      {"--nan-index", [](CommandLine& c, const std::string& o,
                         const std::string& v) { c.options.nan_imu_index = parse_count(o, v); }},
      {"--edge-every", [](CommandLine& c, const std::string& o,
                          const std::string& v) { c.options.edge_every = parse_count(o, v); }},
      {"--vanish-after",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.vanish_after_frames = parse_count(o, v);
       }},
      {"--keep-sending-seconds",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.keep_sending_after_stop = parse_seconds(o, v);
       }},
      {"--stall-after",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         // Has a visible effect only together with --stall-seconds, since the outage lasts 0 ms by
         // default. The mid-frame stall needs its own --mid-stall-seconds in the same way.
         c.options.stall_after_frames = parse_count(o, v);
       }},
      {"--stall-seconds", [](CommandLine& c, const std::string& o,
                             const std::string& v) { c.options.stall_for = parse_seconds(o, v); }},
      {"--mid-stall-every",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.mid_frame_stall_every = parse_count(o, v);
       }},
      {"--mid-stall-bytes",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.mid_frame_stall_after_bytes = parse_count(o, v);
       }},
      {"--mid-stall-seconds",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.mid_frame_stall_for = parse_seconds(o, v);
       }},
      {"--fsr-level", [](CommandLine& c, const std::string& o,
                         const std::string& v) { c.options.fsr_level = parse_count(o, v); }},
      {"--pace-phase",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         // The option is optional in the struct, so "--pace-phase 0" differs from leaving it out:
         // it sets a fixed phase of zero, while unset paces the frames from each start.
         c.options.pace_phase = parse_number<double>(o, v);
       }},
      {"--reaction-seconds",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.reaction_time = parse_seconds(o, v);
       }},
      {"--error-share",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         c.options.error_share = parse_number<double>(o, v);
       }},
      {"--never-perform",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         // Appends instead of replacing, so "--never-perform 1,3 --never-perform 5" gives 1, 3 and
         // 5.
         add_never_performed(c.options, o, v);
       }},
      {"--wearer-control",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         // An empty value comes from "--wearer-control=" or from an empty argument, and is refused
         // here before it is used as a path.
         if (v.empty()) throw UsageError(o + " needs a path");
         c.wearer_control = v;
       }},
      {"--port-file",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         if (v.empty()) throw UsageError(o + " needs a path");
         c.port_file = v;
       }},
      {"--frame-log",
       [](CommandLine& c, const std::string& o, const std::string& v) {
         if (v.empty()) throw UsageError(o + " needs a path");
         c.frame_log_file = v;
       }},
  };
  return options;
}

// Kept apart from the value options so that the parser knows, before touching the next argument,
// that none of these consumes it.
const std::map<std::string, FlagSetter>& flag_options() {
  static const std::map<std::string, FlagSetter> options = {
      {"--silent", [](CommandLine& c) { c.options.silent = true; }},
      {"--never-stop", [](CommandLine& c) { c.options.never_stop = true; }},
      {"--exit-with-parent", [](CommandLine& c) { c.exit_with_parent = true; }},
      {"--replay-cycle", [](CommandLine& c) { c.replay_cycle = true; }},
      {"--help", [](CommandLine& c) { c.help = true; }},
      {"--version", [](CommandLine& c) { c.version = true; }},
  };
  return options;
}

}  // namespace

// Replay files are only collected by name here; neither are they opened nor is options.replay set.
// --help and --version merely set their flag, so the remaining arguments are still parsed and can
// still throw.
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> value;
    // Splits "--rate=50" into name and value at the first equals sign, so later ones stay in the
    // value: "--wrong-ack==" passes "=". The value has to be copied out before the name is
    // shortened. An argument without the leading dashes stays whole and is reported as an unknown
    // option.
    if (const auto equals = option.find('=');
        option.starts_with("--") && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    if (option == "--replay") {
      // One file or more: every argument up to the next option.
      if (value) line.replay_files.push_back(*value);
      // Also runs after "--replay=a.csv", so files that follow it join the list, as do those of a
      // repeated --replay. The increment consumes each file, so the outer loop does not take it
      // for an option.
      while (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
        line.replay_files.push_back(arguments[++i]);
      }
      if (line.replay_files.empty() || line.replay_files.back().empty()) {
        throw UsageError("--replay needs one saved raw file or more");
      }
      continue;
    }
    if (const auto flag = flag_options().find(option); flag != flag_options().end()) {
      if (value) throw UsageError(option + " takes no value");
      flag->second(line);
      continue;
    }
    const auto setter = value_options().find(option);
    if (setter == value_options().end())
      throw UsageError(fmt::format("unknown option '{}'", option));
    if (!value) {
      if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
      // The next argument is taken whatever it starts with. That lets "--first-gesture -1" reach
      // parse_count, which can then say that the number must not be negative.
      value = arguments[++i];
    }
    setter->second(line, option, *value);
  }
  // Asked after the loop, so that --replay-cycle may stand before --replay.
  if (line.replay_cycle && line.replay_files.empty()) {
    throw UsageError("--replay-cycle needs --replay");
  }
  line.options.replay_cycle = line.replay_cycle;
  line.options.replay_paced_by_time = !line.rate_given;
  try {
    // Ranges can depend on other options, so they are checked once all are known. "--never-perform
    // 9 --gestures 10" is valid, although 9 lies outside the default of 8 gestures that still
    // holds when it is parsed.
    validate(line.options);
  } catch (const std::invalid_argument& error) {
    std::string message = error.what();
    // Drops the prefix that validate() puts before its messages, leaving only the complaint about
    // the option. A message without this exact prefix is passed on whole.
    if (const std::string prefix = "armband simulator: "; message.starts_with(prefix))
      message.erase(0, prefix.size());
    throw UsageError(message);
  }
  return line;
}

std::string usage_line(const std::string& program) {
  // This literal is a format string with one field, the program's name. A literal brace added to
  // it would have to be doubled.
  return fmt::format(
      "usage: {} [--rate N] [--schedule start|cycle|fixed] [--cycle-seconds S] [--gestures N] "
      "[--first-gesture N] [--seed N] [--wrong-ack C] [--silent] [--short-frame-every N] "
      "[--short-frame-length N] [--nan-every N] [--nan-index I] [--edge-every N] "
      "[--vanish-after N] [--keep-sending-seconds S] [--never-stop] [--stall-after N] "
      "[--stall-seconds S] [--mid-stall-every K] [--mid-stall-bytes N] [--mid-stall-seconds S] "
      "[--fsr-level V] [--pace-phase F] [--port-file PATH] [--frame-log PATH] [--exit-with-parent] "
      "[--replay FILE.csv [FILE.csv ...]] [--replay-cycle] [--wearer-control PATH] "
      "[--reaction-seconds S] [--error-share P] [--never-perform N[,N...]] [--help] [--version]",
      program);
}

std::string help_text(const std::string& program) {
  // The defaults and limits in this text are typed in, not taken from SimulatorOptions, so they
  // have to be changed along with it. The 120 frames per second are link_frames_per_second_limit
  // rounded down: 250000 / 10 / 208 is about 120.19.
  return usage_line(program) + "\n\n" +
         "A simulated armband on a pseudo-terminal. Prints the path of its port as its first\n"
         "line, then one line per command received (and per line of --wearer-control);\n"
         "runs until SIGINT or SIGTERM.\n\n"
         "  --rate N                 frames per second while streaming (default 50, at most 120)\n"
         "  --schedule start|cycle|fixed\n"
         "                           start: the gesture advances at each start of transmission\n"
         "                           (default); cycle: every --cycle-seconds of streaming;\n"
         "                           fixed: always --first-gesture\n"
         "  --cycle-seconds S        seconds per gesture under --schedule cycle (default 2)\n"
         "  --gestures N             number of gesture patterns, 1..125 (default 8)\n"
         "  --first-gesture N        gesture of the first start (default 0)\n"
         "  --seed N                 seed of the synthetic signals (default 1)\n"
         "  --fsr-level V            every force sensor rests at V, 0..255 (3.3 V at 255),\n"
         "                           with the usual noise and drift, whatever the gesture\n"
         "  --pace-phase F           send frames on a fixed phase of the system's steady clock,\n"
         "                           F (0 <= F < 1) of a frame period; simulators at one rate\n"
         "                           and phase send in step (default: paced from each start)\n"
         "  --port-file PATH         also write the port's path to PATH (removed at exit)\n"
         "  --frame-log PATH         at exit, write every frame sent to PATH, one line each:\n"
         "                           its gesture pattern and its 208 bytes in hexadecimal\n"
         "  --exit-with-parent       end (as on SIGTERM) when the process that started us ends\n"
         "  --replay FILE.csv ...    stream saved raw recordings instead of synthetic frames:\n"
         "                           each start of transmission sends the next file's rows as\n"
         "                           frames, at the pace of their time stamps (or at --rate)\n"
         "  --replay-cycle           after the last file, start again with the first\n"
         "wearer:\n"
         "  --wearer-control PATH    make a FIFO at PATH (or take the one there) and read lines\n"
         "                           from it: \"prompt N\" has the wearer perform gesture N,\n"
         "                           which then leads instead of the schedule; \"release\"\n"
         "                           hands the frames back to the schedule; a bad line is\n"
         "                           reported and ignored. Writers may come and go:\n"
         "                           echo \"prompt 2\" > PATH. A FIFO it made is removed at exit\n"
         "  --reaction-seconds S     the wearer performs a prompt S seconds after it (default 0)\n"
         "  --error-share P          the share of prompts, 0..1, the wearer answers with another\n"
         "                           gesture, drawn from --seed (default 0)\n"
         "  --never-perform N[,N...] gestures the wearer never performs: prompted with one, it\n"
         "                           keeps holding what it held (may be repeated)\n"
         "faults:\n"
         "  --wrong-ack C            answer the handshake with C (one character or 0xHH)\n"
         "  --silent                 never answer the handshake\n"
         "  --short-frame-every N    cut every Nth frame short\n"
         "  --short-frame-length N   bytes a cut-short frame keeps (default 104)\n"
         "  --nan-every N            put a NaN into every Nth frame's IMU floats\n"
         "  --nan-index I            which IMU float gets the NaN, 0..11 (default 0)\n"
         "  --edge-every N           fill every Nth frame's IMU floats with edge values (NaN,\n"
         "                           infinities, -0, subnormals, extremes)\n"
         "  --vanish-after N         close the port for good after N frames\n"
         "  --keep-sending-seconds S stream on for S seconds after the stop command\n"
         "  --never-stop             ignore the stop command\n"
         "  --stall-after N          once, after N frames, send nothing for --stall-seconds\n"
         "  --stall-seconds S        how long that outage lasts (default 0)\n"
         "  --mid-stall-every K      every Kth frame stops after --mid-stall-bytes bytes for\n"
         "                           --mid-stall-seconds, then its rest follows and the frames\n"
         "                           due meanwhile come right behind it: delayed, never lost\n"
         "  --mid-stall-bytes N      bytes of the frame sent before the stall, 1..207\n"
         "                           (default 100)\n"
         "  --mid-stall-seconds S    how long the stall lasts (default 0)\n"
         "  --help                   print this text, then exit\n"
         "  --version                print the simulator's name and version, then exit\n";
}

}  // namespace vemora::sim
