// The executable's command line: every option lands in its field, anything unknown or
// malformed is a usage error.
#include "sim/command_line.h"

#include <gtest/gtest.h>

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;

// An empty argument list must parse without a throw, so every option is optional. The values here
// are the ones that apply when an option is left out.
TEST(CommandLine, NoArgumentsGiveTheDefaults) {
  const CommandLine line = parse_command_line({});
  EXPECT_EQ(line.options.frames_per_second, 50.0);
  EXPECT_EQ(line.options.schedule, GestureSchedule::advance_on_start);
  EXPECT_FALSE(line.port_file);
  EXPECT_FALSE(line.help);
}

// One call carries many options at once, so it also shows that they do not disturb each other.
// Values come in both spellings, as the next argument ("--rate", "120") or after an equals sign
// ("--cycle-seconds=1.5"). A flag such as --silent takes none, and the argument after it is read
// as a new option.
TEST(CommandLine, EveryOptionSetsItsField) {
  const CommandLine line = parse_command_line(
      {"--rate", "120", "--schedule", "cycle", "--cycle-seconds=1.5", "--gestures", "5",
       "--first-gesture", "2", "--seed", "4000000000", "--wrong-ack", "0x00", "--silent",
       "--short-frame-every", "7", "--short-frame-length", "12", "--nan-every", "9",
       "--nan-index", "11", "--edge-every", "3", "--vanish-after", "30",
       "--keep-sending-seconds", "0.25", "--never-stop", "--stall-after", "40",
       "--stall-seconds", "2", "--mid-stall-every", "40", "--mid-stall-bytes", "101",
       "--mid-stall-seconds", "0.7", "--fsr-level", "190", "--exit-with-parent",
       "--port-file", "/tmp/port"});
  const SimulatorOptions& o = line.options;
  EXPECT_EQ(o.frames_per_second, 120.0);
  EXPECT_EQ(o.schedule, GestureSchedule::cycle_while_streaming);
  // Options in seconds accept fractions and end up as durations: 1.5 becomes 1500 ms.
  EXPECT_EQ(o.cycle_period, 1500ms);
  EXPECT_EQ(o.gesture_count, 5);
  EXPECT_EQ(o.first_gesture, 2);
  // 4000000000 is above the signed 32-bit maximum of 2147483647 but fits in 32 unsigned bits, so
  // the seed must not pass through a signed int.
  EXPECT_EQ(o.seed, 4000000000u);
  // The 0x form gives a byte by its hex value, which is how a zero byte can be asked for, since a
  // command-line argument cannot contain one.
  EXPECT_EQ(o.wrong_acknowledgement, '\0');
  EXPECT_TRUE(o.silent);
  EXPECT_EQ(o.short_frame_every, 7);
  EXPECT_EQ(o.short_frame_length, 12);
  EXPECT_EQ(o.nan_every, 9);
  // 11 is accepted here while 12 is refused among the malformed arguments, so this pins the upper
  // bound from inside.
  EXPECT_EQ(o.nan_imu_index, 11);
  EXPECT_EQ(o.edge_every, 3);
  EXPECT_EQ(o.vanish_after_frames, 30);
  EXPECT_EQ(o.keep_sending_after_stop, 250ms);
  EXPECT_TRUE(o.never_stop);
  EXPECT_EQ(o.stall_after_frames, 40);
  EXPECT_EQ(o.stall_for, 2000ms);
  EXPECT_EQ(o.mid_frame_stall_every, 40);
  EXPECT_EQ(o.mid_frame_stall_after_bytes, 101);
  // 0.7 has no exact binary form, yet the conversion must land on exactly 700 ms for this to hold.
  EXPECT_EQ(o.mid_frame_stall_for, 700ms);
  EXPECT_EQ(o.fsr_level, 190);
  EXPECT_TRUE(line.exit_with_parent);
  EXPECT_EQ(line.port_file, "/tmp/port");
}

TEST(CommandLine, ScheduleNamesAndHelp) {
  EXPECT_EQ(parse_command_line({"--schedule=fixed"}).options.schedule, GestureSchedule::fixed);
  // "start" names the default schedule, so this shows that the name is accepted, not that it
  // changes the field.
  EXPECT_EQ(parse_command_line({"--schedule", "start"}).options.schedule,
            GestureSchedule::advance_on_start);
  // A single character stands for itself; two plain characters, as in "AB", are a usage error.
  EXPECT_EQ(parse_command_line({"--wrong-ack", "B"}).options.wrong_acknowledgement, 'B');
  // Help and version requests come back as flags in the result instead of being thrown as usage
  // errors.
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"--version"}).version);
  EXPECT_FALSE(parse_command_line({"--help"}).version);
  EXPECT_EQ(parse_command_line({"--pace-phase", "0.5"}).options.pace_phase, 0.5);
  EXPECT_FALSE(parse_command_line({}).options.pace_phase);
}

TEST(CommandLine, WearerOptionsSetTheWearerAndItsControlChannel) {
  const CommandLine line =
      parse_command_line({"--reaction-seconds", "0.35", "--error-share=0.25", "--never-perform",
                          "1,3", "--never-perform=5", "--wearer-control", "/tmp/wearer"});
  EXPECT_EQ(line.options.reaction_time, 350ms);
  EXPECT_EQ(line.options.error_share, 0.25);
  // Repeated --never-perform options add up, and each may hold a comma-separated list: "1,3"
  // followed by "5" gives 1, 3, 5.
  EXPECT_EQ(line.options.never_performs, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(line.wearer_control, "/tmp/wearer");
  const CommandLine plain = parse_command_line({});
  EXPECT_EQ(plain.options.reaction_time, 0ms);
  EXPECT_EQ(plain.options.error_share, 0.0);
  EXPECT_TRUE(plain.options.never_performs.empty());
  EXPECT_FALSE(plain.wearer_control);
  // The upper end belongs to the range here, unlike --pace-phase, where 1 is refused.
  EXPECT_EQ(parse_command_line({"--error-share", "1"}).options.error_share, 1.0);
}

TEST(CommandLine, MalformedArgumentsAreUsageErrors) {
  // Each row is parsed on its own and must fail by itself. The "nan" rows matter because NaN
  // compares false with everything, so a check for "below the minimum or above the maximum" would
  // let it through. In the row with --error-share 0.5 and --gestures 1 both values are valid alone
  // and the share comes first, so the conflict can only be found once the later option is known.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"-r", "50"},
      {"50"},
      {"--rate"},
      {"--rate", "fast"},
      {"--rate", "50x"},
      {"--rate", ""},
      {"--rate", "500"},  // beyond what the link carries
      {"--rate", "0"},
      {"--gestures", "-3"},
      {"--gestures", "0"},
      {"--gestures", "2.5"},
      {"--schedule", "sometimes"},
      {"--cycle-seconds", "nan"},
      {"--cycle-seconds", "-1"},
      {"--seed", "-1"},
      {"--wrong-ack", "AB"},
      {"--wrong-ack", "0xZZ"},
      {"--nan-index", "12"},
      {"--short-frame-length", "208"},
      {"--silent=yes"},
      {"--port-file", ""},
      {"--pace-phase", "1"},  // a share of one period: below 1
      {"--pace-phase", "-0.25"},
      {"--pace-phase", "nan"},
      {"--mid-stall-bytes", "0"},  // a stall inside the frame: 1..207 bytes before it
      {"--mid-stall-bytes", "208"},
      {"--mid-stall-every", "-2"},
      {"--mid-stall-seconds", "-1"},
      {"--fsr-level", "256"},
      {"--reaction-seconds", "-0.5"},
      {"--reaction-seconds", "soon"},
      {"--error-share", "1.5"},
      {"--error-share", "-0.1"},
      {"--error-share", "nan"},
      {"--error-share", "half"},
      {"--error-share", "0.5", "--gestures", "1"},  // no other gesture to err with
      {"--never-perform", "8"},                     // beyond the eight gestures
      {"--never-perform", "-1"},
      {"--never-perform", "1,,2"},
      {"--never-perform", "1,"},
      {"--never-perform", ""},
      {"--never-perform", "one"},
      {"--wearer-control", ""},
      {"--wearer-control"},
  };
  // Only UsageError counts; another exception type, such as one from a number conversion, fails
  // the test. The printed argument list tells which row failed.
  for (const auto& arguments : bad)
    EXPECT_THROW(parse_command_line(arguments), UsageError) << ::testing::PrintToString(arguments);
}

TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = usage_line("vemora_armband_sim");
  // This list is kept by hand, so a new option is checked here only after its name is added.
  for (const char* option : {"--rate",
                             "--schedule",
                             "--cycle-seconds",
                             "--gestures",
                             "--seed",
                             "--wrong-ack",
                             "--silent",
                             "--short-frame-every",
                             "--nan-every",
                             "--vanish-after",
                             "--keep-sending-seconds",
                             "--never-stop",
                             "--mid-stall-every",
                             "--mid-stall-bytes",
                             "--mid-stall-seconds",
                             "--fsr-level",
                             "--pace-phase",
                             "--port-file",
                             "--wearer-control",
                             "--reaction-seconds",
                             "--error-share",
                             "--never-perform",
                             "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The usage text stays on one line and has no line end of its own, not even a final one.
  EXPECT_EQ(usage.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vemora::sim
