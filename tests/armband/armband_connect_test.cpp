// The connect scan against simulated armbands: a port held by another program is
// skipped with a line, an armband left streaming is stopped and connected, and a
// cancelled scan stops at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "armband/pty_peer.h"
#include "core/armband/armband.h"
#include "core/armband/frame.h"
#include "core/console.h"
#include "sim/armband_simulator.h"
#include "support/eventually.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using sim::ArmbandSimulator;
using sim::SimulatorOptions;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

using testing::eventually;

class ArmbandConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    // The binary's own candidate list is empty (VEMORA_PORTS, support/hermetic_ports.h):
    // the machine's serial devices never show in the expected lists.
    if (const char* old = std::getenv(extra_ports_variable)) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv(extra_ports_variable, saved_->c_str(), 1);
    } else {
      ::unsetenv(extra_ports_variable);
    }
  }
  static void candidates(const std::vector<std::string>& paths) {
    std::string value;
    for (const auto& path : paths) value += (value.empty() ? "" : ":") + path;
    ::setenv(extra_ports_variable, value.c_str(), 1);
  }
  static std::unique_ptr<ArmbandSimulator> armband(SimulatorOptions options = {}) {
    return std::make_unique<ArmbandSimulator>(options);
  }
  static SimulatorOptions silent() {
    SimulatorOptions options;
    options.silent = true;
    return options;
  }

  console::Capture console;

 private:
  std::optional<std::string> saved_;
};

TEST_F(ArmbandConnect, APortHeldByAnotherProgramIsSkippedWithALineAndTheNextIsFound) {
  const auto held = armband();
  const auto free = armband();
  candidates({held->port_path(), free->port_path()});
  Armband other_program;  // an earlier instance that holds the first armband
  other_program.s.set_port(held->port_path());
  other_program.s.open();

  Armband link;
  link.armband_connect();

  EXPECT_THAT(
      console.lines(),
      ElementsAre("Attempting connection... Please wait.",
                  "Port " + held->port_path() + " skipped: it is in use by another program.",
                  "['" + free->port_path() + "']\n", "Handshaking at port: " + free->port_path(),
                  "Bytes inWaiting: 1", "Acknowledgement recieved: b'A'",
                  "Connected at port: " + free->port_path(), "Connected = True"));
  EXPECT_EQ(link.s.port(), free->port_path());
  EXPECT_EQ(held->received_commands(), "");  // the holder's stream was left alone

  // Once the other program lets go, the port is a candidate again.
  other_program.s.close();
  link.armband_close_exit();
  console.clear();
  candidates({held->port_path()});
  link.armband_connect();
  EXPECT_TRUE(link.port_is_open());
  EXPECT_EQ(link.s.port(), held->port_path());
}

// A window closed during a recording leaves the armband streaming (nothing is sent on
// the way out); the next program's scan must still find it.
TEST_F(ArmbandConnect, AnArmbandLeftStreamingIsStoppedAndThenConnected) {
  SimulatorOptions options;
  options.frames_per_second = 100;
  const auto device = armband(options);
  candidates({device->port_path()});
  {
    Armband abandoned;
    abandoned.armband_connect();
    ASSERT_TRUE(abandoned.port_is_open());
    abandoned.armband_start_transmission();
    // Frames come through (each once the one behind it came).
    std::size_t rows = 0;
    for (int read = 0; read < 6 && rows == 0; ++read) rows += abandoned.armband_get_sample().size();
    ASSERT_GE(rows, 20u);
  }  // gone without "3"
  ASSERT_TRUE(device->streaming());
  const auto sent_while_read = device->frames_sent();
  ASSERT_TRUE(eventually([&] { return device->frames_sent() >= sent_while_read + 5; }))
      << "frames pile up";
  console.clear();

  Armband link;
  link.armband_connect();

  EXPECT_THAT(
      console.lines(),
      ElementsAre("Attempting connection... Please wait.", "['" + device->port_path() + "']\n",
                  "Handshaking at port: " + device->port_path(),
                  "Port " + device->port_path() +
                      " is still streaming: ending its transmission before the handshake.",
                  "Bytes inWaiting: 1", "Acknowledgement recieved: b'A'",
                  "Connected at port: " + device->port_path(), "Connected = True"));
  ASSERT_TRUE(link.port_is_open());
  EXPECT_TRUE(eventually([&] { return device->received_commands() == "0230"; }))
      << device->received_commands();
  EXPECT_FALSE(device->streaming());

  // And the link works as after any connect: a new transmission gives whole frames, each
  // once the frame behind it came.
  link.armband_start_transmission();
  std::size_t rows = 0;
  for (int read = 0; read < 8 && rows < 60; ++read) rows += link.armband_get_sample().size();
  EXPECT_GE(rows, 60u);
  link.armband_end_transmission();
}

// An acknowledgement that came too late to an earlier connect lies in the port: one byte
// that lies still is no armband left streaming. It goes without a word, and the
// handshake reads the answer to its own "0".
TEST_F(ArmbandConnect, AStaleByteInThePortIsNoStreamAndIsDropped) {
  testing::PtyPeer peer;
  peer.send(std::string(1, armband_acknowledgement));
  candidates({peer.path()});
  std::thread device([&] {
    // The device answers the handshake, and only that.
    if (peer.received(10s, 1) == "0") peer.send(std::string(1, armband_acknowledgement));
  });
  Armband link;
  link.armband_connect();
  device.join();

  EXPECT_THAT(console.lines(),
              ElementsAre("Attempting connection... Please wait.", "['" + peer.path() + "']\n",
                          "Handshaking at port: " + peer.path(), "Bytes inWaiting: 1",
                          "Acknowledgement recieved: b'A'", "Connected at port: " + peer.path(),
                          "Connected = True"));
  EXPECT_TRUE(link.port_is_open());
  EXPECT_EQ(peer.received(200ms), "") << "no stop was sent";
}

TEST_F(ArmbandConnect, AnArmbandThatIsNotStreamingGetsNoStopBeforeTheHandshake) {
  const auto device = armband();
  candidates({device->port_path()});
  Armband link;
  link.armband_connect();
  ASSERT_TRUE(link.port_is_open());
  EXPECT_THAT(console.lines(), Not(Contains(::testing::HasSubstr("still streaming"))));
  EXPECT_TRUE(eventually([&] { return device->received_commands() == "0"; }));
}

// The scan stops inside the handshake's pause of the first silent port: the second is
// never handshaken, and the port is left closed.
TEST_F(ArmbandConnect, ACancelledScanStopsAtOnceWithThePortClosed) {
  const auto first = armband(silent());
  const auto second = armband(silent());
  candidates({first->port_path(), second->port_path()});
  Armband link;

  std::thread scan([&] { link.armband_connect(); });
  ASSERT_TRUE(eventually([&] { return first->received_commands() == "0"; }));
  link.cancellation->request();
  scan.join();

  EXPECT_EQ(second->received_commands(), "");
  EXPECT_FALSE(link.port_is_open());
  EXPECT_THAT(console.lines(),
              ElementsAre("Attempting connection... Please wait.",
                          "['" + first->port_path() + "', '" + second->port_path() + "']\n",
                          "Handshaking at port: " + first->port_path(),
                          "Connect scan stopped: the link is closing."));
}

}  // namespace
}  // namespace vemora
