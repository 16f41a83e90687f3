// The handshake scan and the transmission cycle against simulated armbands behind real
// pseudo-terminals, found through the extra-ports variable.
#include "sim/armband_simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "armband/pty_peer.h"
#include "core/armband/armband.h"
#include "core/armband/frame.h"
#include "core/console.h"
#include "core/text.h"
#include "support/eventually.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using sim::ArmbandSimulator;
using sim::SimulatorOptions;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The simulator takes commands on its own thread: tests wait for what it does.
using testing::eventually;

std::string joined(const std::vector<std::string>& paths) {
  std::string value;
  for (const auto& path : paths) value += (value.empty() ? "" : ":") + path;
  return value;
}

// An environment variable as it was, put back when this goes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) value_ = old;
  }
  ~SavedVariable() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Sets the candidate ports for one test and restores the variables afterwards. The scan's
// own list is empty in this binary (hermetic_ports.cpp), so the expected lists hold on any
// machine.
class ArmbandScan : public ::testing::Test {
 protected:
  void candidates(const std::vector<std::string>& paths) {
    ::setenv(extra_ports_variable, joined(paths).c_str(), 1);
  }
  static std::unique_ptr<ArmbandSimulator> armband(SimulatorOptions options = {}) {
    return std::make_unique<ArmbandSimulator>(options);
  }
  static SimulatorOptions answering(char byte) {
    SimulatorOptions options;
    options.wrong_acknowledgement = byte;
    return options;
  }

  SavedVariable saved_ports_{ports_variable};
  SavedVariable saved_extra_ports_{extra_ports_variable};
  Armband link;
  console::Capture console;
};

TEST_F(ArmbandScan, CandidatesAreTheOpenableExtraPathsInTheirOrder) {
  testing::PtyPeer first, second;
  ::setenv(extra_ports_variable,
           (":/dev/no-such-port:" + second.path() + "::/tmp:" + first.path() + ":").c_str(), 1);
  EXPECT_THAT(get_serial_ports(), ElementsAre(second.path(), first.path()));
  EXPECT_THAT(console.lines(), ElementsAre("['" + second.path() + "', '" + first.path() + "']\n"));
}

// VEMORA_PORTS stands in for the platform's list, the extra ports still follow it.
TEST_F(ArmbandScan, ThePortsVariableReplacesThePlatformListAndTheExtraPortsFollow) {
  testing::PtyPeer base, extra;
  struct Case {
    std::string ports;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {base.path(), {base.path(), extra.path()}},
      {"/dev/no-such-port::" + base.path() + ":", {base.path(), extra.path()}},
      {"", {extra.path()}},
  };
  ::setenv(extra_ports_variable, extra.path().c_str(), 1);
  for (const Case& c : cases) {
    ::setenv(ports_variable, c.ports.c_str(), 1);
    EXPECT_THAT(get_serial_ports(), ElementsAreArray(c.expected)) << "VEMORA_PORTS=" << c.ports;
  }
}

TEST_F(ArmbandScan, NoCandidatesPrintsTheEmptyListAndAnEmptyLineAndLeavesThePortClosed) {
  candidates({"/dev/no-such-port"});
  link.armband_connect();
  EXPECT_EQ(console.text(), "Attempting connection... Please wait.\n[]\n\n");
  EXPECT_FALSE(link.port_is_open());
  EXPECT_FALSE(link.CONNECTED);
}

TEST_F(ArmbandScan, FirstAnsweringCandidateWinsAndTheSecondIsNeverHandshaken) {
  const auto stranger = armband(answering('x'));
  const auto first = armband();
  const auto second = armband();
  candidates({"/dev/no-such-port", stranger->port_path(), first->port_path(), second->port_path()});

  link.armband_connect();

  EXPECT_THAT(console.lines(),
              ElementsAre("Attempting connection... Please wait.",
                          "['" + stranger->port_path() + "', '" + first->port_path() + "', '" +
                              second->port_path() + "']\n",
                          "Handshaking at port: " + stranger->port_path(), "Bytes inWaiting: 1",
                          "Acknowledgement recieved: b'x'", "no device",
                          "Handshaking at port: " + first->port_path(), "Bytes inWaiting: 1",
                          "Acknowledgement recieved: b'A'",
                          "Connected at port: " + first->port_path(), "Connected = True"));
  EXPECT_TRUE(link.port_is_open());
  EXPECT_EQ(link.s.port(), first->port_path());
  EXPECT_TRUE(link.CONNECTED);
  EXPECT_EQ(stranger->received_commands(), "0");
  EXPECT_EQ(first->received_commands(), "0");
  EXPECT_EQ(second->received_commands(), "");  // probed, never handshaken
}

TEST_F(ArmbandScan, AWrongByteGivesNoDeviceInByteStringNotation) {
  const std::vector<std::pair<char, std::string>> cases = {
      {'B', "b'B'"}, {'\0', "b'\\x00'"}, {'\'', "b\"'\""}};
  std::vector<std::unique_ptr<ArmbandSimulator>> strangers;
  std::vector<std::string> paths, expected = {"Attempting connection... Please wait."};
  for (const auto& [byte, notation] : cases) {
    strangers.push_back(armband(answering(byte)));
    paths.push_back(strangers.back()->port_path());
  }
  candidates(paths);
  expected.push_back(text::quoted_list(paths) + "\n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expected.insert(expected.end(), {"Handshaking at port: " + paths[i], "Bytes inWaiting: 1",
                                     "Acknowledgement recieved: " + cases[i].second, "no device"});
  }

  link.armband_connect();

  EXPECT_THAT(console.lines(), ElementsAreArray(expected));
  EXPECT_FALSE(link.port_is_open());
  EXPECT_FALSE(link.CONNECTED);
}

TEST_F(ArmbandScan, SilencePrintsAnEmptyByteStringThenNoDevice) {
  SimulatorOptions silent;
  silent.silent = true;
  const auto mute = armband(silent);
  candidates({mute->port_path()});

  const auto start = Clock::now();
  link.armband_connect();
  EXPECT_GE(Clock::now() - start, 1400ms);  // the 1 s pause and the 0.5 s read

  EXPECT_THAT(
      console.lines(),
      ElementsAre("Attempting connection... Please wait.", "['" + mute->port_path() + "']\n",
                  "Handshaking at port: " + mute->port_path(), "Bytes inWaiting: 0",
                  "Acknowledgement recieved: b''", "no device"));
  EXPECT_FALSE(link.port_is_open());
}

TEST_F(ArmbandScan, ConnectWhileConnectedClosesTheLinkFirstAndScansAgain) {
  const auto device = armband();
  candidates({device->port_path()});
  link.armband_connect();
  ASSERT_TRUE(link.port_is_open());
  console.clear();

  link.armband_connect();

  EXPECT_THAT(console.lines(),
              ElementsAre("Attempting connection... Please wait.",
                          "Closing port " + device->port_path() + " before the new scan.",
                          "['" + device->port_path() + "']\n",
                          "Handshaking at port: " + device->port_path(), "Bytes inWaiting: 1",
                          "Acknowledgement recieved: b'A'",
                          "Connected at port: " + device->port_path(), "Connected = True"));
  EXPECT_TRUE(link.port_is_open());
  EXPECT_TRUE(eventually([&] { return device->received_commands() == "00"; }))
      << device->received_commands();
}

TEST_F(ArmbandScan, CloseExitKeepsConnectedAndThePortObjectReconnects) {
  const auto device = armband();
  candidates({device->port_path()});
  link.armband_connect();
  link.armband_close_exit();
  EXPECT_TRUE(link.CONNECTED);
  EXPECT_FALSE(link.port_is_open());
  EXPECT_EQ(console.lines().back(), "Disconnected");

  link.armband_connect();
  EXPECT_TRUE(link.port_is_open());
  EXPECT_TRUE(eventually([&] { return device->received_commands() == "060"; }))
      << device->received_commands();
}

// A connected link to one simulated armband.
class ArmbandStream : public ArmbandScan {
 protected:
  void connect(SimulatorOptions options) {
    device = armband(options);
    candidates({device->port_path()});
    link.armband_connect();
    ASSERT_TRUE(link.port_is_open());
    console.clear();
  }
  std::unique_ptr<ArmbandSimulator> device;
};

TEST_F(ArmbandStream, FramesFromStartToEndDecodeIntoPlausibleRows) {
  SimulatorOptions options;
  options.frames_per_second = 100;
  connect(options);
  link.armband_start_transmission();
  // Each frame waits for the one behind it: five frames take at least six reads.
  SampleRows rows;
  for (int read = 0; read < 12 && rows.size() < 5 * samples_per_frame; ++read) {
    const SampleRows got = link.armband_get_sample();
    rows.insert(rows.end(), got.begin(), got.end());
  }
  ASSERT_GE(rows.size(), 5 * samples_per_frame);
  {
    for (const SampleRow& row : rows) {
      for (std::size_t k = 0; k < fsr_count; ++k) {
        EXPECT_GE(row[k], 0.0);
        EXPECT_LE(row[k], 3.3);
      }
      EXPECT_NEAR(std::hypot(row[8], row[9], row[10]), 9.81, 0.5);  // gravity
    }
  }
  link.armband_end_transmission();
  EXPECT_TRUE(eventually([&] { return device->received_commands() == "023"; }))
      << device->received_commands();
  EXPECT_THAT(console.text(), HasSubstr("Transmission ended."));
  EXPECT_THAT(console.text(), ::testing::Not(HasSubstr("Drain")));
}

TEST_F(ArmbandStream, AnArmbandThatIgnoresTheStopDoesNotHoldTheCallerBeyondTheBound) {
  SimulatorOptions options;
  options.frames_per_second = sim::link_frames_per_second_limit;
  options.never_stop = true;
  connect(options);
  link.end_transmission_drain_limit = 300ms;
  link.armband_start_transmission();
  // The simulator takes the start on its own thread, which a busy machine may hold up:
  // the stop must come once it streams, or it would find nothing to ignore.
  ASSERT_TRUE(eventually([&] { return device->streaming(); }));
  std::this_thread::sleep_for(100ms);

  const auto start = Clock::now();
  link.armband_end_transmission();
  const auto took = Clock::now() - start;

  // Frames come in bursts and the simulator may be held up by a busy machine, so the drain
  // may also find a gap and end before the bound: both endings are sound, and which one
  // came says nothing about the time measured here, which also holds the stop command and
  // any wait for the processor. The line's exact wording is proven where the input never
  // runs empty (ArmbandOnPty). The upper bound is loose on purpose: an unbounded drain
  // would never return at all.
  EXPECT_LT(took, 10 * link.end_transmission_drain_limit);
  const auto lines = console.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Transmission ended.");
  if (lines.size() > 2) {
    EXPECT_THAT(lines.back(), HasSubstr("stopped after 300 ms"));
  }
  EXPECT_TRUE(device->streaming());
}

TEST_F(ArmbandStream, AnArmbandGoneMidStreamIsAPortErrorAndFreesTheLock) {
  connect({});
  link.armband_start_transmission();
  device->vanish();
  EXPECT_THROW(
      {
        // Frames already in the input may still be read before the hang-up shows.
        for (int i = 0; i < 50; ++i) link.armband_get_sample();
      },
      PortError);
  EXPECT_TRUE(link.port_is_open());
}

}  // namespace
}  // namespace vemora
