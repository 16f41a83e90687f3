// The EV3 robot in live tests on the real window: the armband simulator over a
// pseudo-terminal and a fake brick over a socket pair in place of Bluetooth. A run with
// "EV3" chosen drives the brick once per prediction and stops it at the end; a run with
// "None" sends nothing; the address comes from the field or the setting and is checked;
// a brick that fails ends robot control with one line while the run goes on.
#include <gtest/gtest.h>

#include <QSignalBlocker>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "armband/pty_peer.h"
#include "core/robot/drive.h"
#include "core/robot/ev3_connector.h"
#include "core/text.h"
#include "sim/fake_ev3_brick.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::LiveTest;
using testing::rows_handed_out;
using testing::windows_in;

const std::vector<std::string> drive_gestures{"closed", "extension", "flexion", "straight"};

class RobotLiveTest : public LiveTest {
 protected:
  // Trained on the four drive gestures, so Train Model has opened the EV3 choice; the
  // window links through the fake brick.
  void SetUp() override {
    LiveTest::SetUp();
    trained_session(drive_gestures);
    ASSERT_TRUE(window->radioButtonEV3->isEnabled());
    std::lock_guard lock(window->session_mutex_);
    window->ev3_connector = brick.connector();
    // A typed port name reaches the pseudo-terminal that plays the paired brick.
    window->ev3_port_connector = [this](const std::string& port) {
      std::string target;
      {
        std::lock_guard ports_lock(ports_mutex);
        ports_asked_.push_back(port);
        target = port_target;
      }
      return ev3::serial_port_connector()(target);
    };
  }

  std::vector<std::string> ports_asked() {
    std::lock_guard lock(ports_mutex);
    return ports_asked_;
  }

  std::mutex ports_mutex;
  std::vector<std::string> ports_asked_;  // the names the window linked by (under ports_mutex)
  std::string port_target;                // where they lead (under ports_mutex)

  void choose_ev3(bool ev3) { click(ev3 ? window->radioButtonEV3 : window->radioButtonNoDevice); }
  void type_address(const QString& text) { window->eV3MACAddressLineEdit->setText(text); }

  // One run: Start, until the log holds `rows` rows, Stop.
  void run_for(std::size_t rows) {
    press_start();
    ASSERT_TRUE(wait_for_log(rows));
    press_stop();
    expect_stopped();
  }

  // What the brick must have driven for a log: each prediction's wheel speeds, in order.
  static std::vector<ev3::WheelSpeeds> drives_for(const std::vector<TestingRow>& rows) {
    std::vector<ev3::WheelSpeeds> drives;
    for (const TestingRow& row : rows) {
      const ev3::DriveRow drive = *ev3::drive_for_class(static_cast<int>(row[k_fmg]));
      drives.push_back(ev3::wheel_speeds(drive.speed, drive.turn));
    }
    return drives;
  }

  std::size_t lines_starting(const std::string& prefix) const {
    const auto lines = console_lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); }));
  }

  // Waits on a running event loop (a starting run asks the GUI thread for the choice)
  // until `of` has received `count` messages.
  bool messages_received(const ev3::FakeEv3Brick& of, std::size_t count) {
    return wait_for([&] { return of.messages().size() >= count; }, 5s);
  }

  bool ev3_connected() const {
    std::lock_guard lock(window->session_mutex_);
    return window->EV3_CONNECTED;
  }

  ev3::FakeEv3Brick brick;
};

TEST_F(RobotLiveTest, AnEv3RunDrivesOncePerPredictionAndStopsAtTheEndALaterNoneRunSendsNothing) {
  choose_ev3(true);
  run_for(4);
  const std::vector<TestingRow> rows = log();
  ASSERT_TRUE(brick.wait_for_messages(rows.size() + 1, 2s));
  EXPECT_EQ(brick.drives(), drives_for(rows));
  EXPECT_EQ(brick.stops(), 1u);
  EXPECT_EQ(brick.messages().back().operations.front().opcode, ev3::opOutput_Stop);
  EXPECT_FALSE(brick.motor(ev3::PORT_A).running);
  EXPECT_FALSE(brick.motor(ev3::PORT_D).running);
  EXPECT_TRUE(brick.faults().empty()) << text::quoted_list(brick.faults());
  // The field was left empty: the setting's address, which the field's tooltip names.
  ASSERT_EQ(brick.addresses().size(), 1u);
  EXPECT_EQ(brick.addresses().front().to_string(), window->settings_default.ev3_mac);
  EXPECT_TRUE(window->eV3MACAddressLineEdit->toolTip().endsWith(
      QString::fromStdString(window->settings_default.ev3_mac)));
  EXPECT_EQ(console_count("ev3 connected"), 1u);
  EXPECT_TRUE(ev3_connected());

  // "None": the link may stay, but nothing is sent.
  const std::size_t messages_before = brick.messages().size();
  choose_ev3(false);
  run_for(4);
  QThread::msleep(100);
  EXPECT_EQ(brick.messages().size(), messages_before);
  EXPECT_EQ(brick.links_made(), 1u);
  EXPECT_EQ(console_count("ev3 connected"), 1u);

  // "EV3" again with a typed address: a new link to it replaces the old one.
  type_address("00:16:53:4a:1b:2c");
  choose_ev3(true);
  run_for(2);
  ASSERT_EQ(brick.addresses().size(), 2u);
  EXPECT_EQ(brick.addresses().back().to_string(), "00:16:53:4A:1B:2C");
  EXPECT_EQ(brick.links_made(), 2u);
  EXPECT_TRUE(brick.wait_for_open_links(1, 2s)) << "the earlier link was released";
  EXPECT_TRUE(brick.wait_for_messages(messages_before + log().size() + 1, 2s));
  EXPECT_EQ(brick.stops(), 2u);
}

// After a failure the run goes on: every window is classified once, logged and shown, and
// nothing more reaches the brick.
TEST_F(RobotLiveTest, ABrickThatFailsEndsRobotControlWithOneLineWhileTheRunGoesOn) {
  struct Failure {
    const char* name;
    std::function<void(ev3::FakeEv3Brick&)> fail;
  };
  const Failure failures[] = {
      {"refuses commands", [](ev3::FakeEv3Brick& brick) { brick.refuse_commands(); }},
      {"vanishes", [](ev3::FakeEv3Brick& brick) { brick.vanish(); }},
  };
  choose_ev3(true);
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    ev3::FakeEv3Brick failing_brick;
    {
      std::lock_guard lock(window->session_mutex_);
      window->ev3_connector = failing_brick.connector();
    }
    clear_console();
    press_start();
    ASSERT_TRUE(messages_received(failing_brick, 2));
    failure.fail(failing_brick);
    const std::size_t rows_at_failure = log().size();
    ASSERT_TRUE(wait_for_log(rows_at_failure + 5));
    press_stop();
    expect_stopped();

    EXPECT_EQ(lines_starting("The EV3 robot did not take a command ("), 1u);
    EXPECT_EQ(lines_starting("Stopping the EV3 motors failed"), 0u);
    EXPECT_EQ(failing_brick.stops(), 0u) << "nothing is sent after the failure";
    EXPECT_LE(failing_brick.drives().size(), rows_at_failure + 1);
    // One RMS line, one log row and one picture per window, and every row read was used.
    const auto run_lines = lines_after_last("Transmission started...");
    EXPECT_EQ(number_lines(run_lines, k_fmg).size(), log().size());
    EXPECT_EQ(number_lines(run_lines, k_fmg + 2), log());
    EXPECT_EQ(log().size(), windows_in(rows_handed_out(run_lines)));
  }
}

TEST_F(RobotLiveTest, ALinkThatCannotBeMadeLeavesTheRunWithoutTheRobot) {
  brick.refuse_links();
  choose_ev3(true);
  run_for(3);
  EXPECT_EQ(lines_starting("Linking the EV3 robot at 00:16:53:00:00:01 failed: "), 1u);
  EXPECT_FALSE(console_has("ev3 connected"));
  EXPECT_FALSE(ev3_connected());
  EXPECT_TRUE(brick.messages().empty());
}

TEST_F(RobotLiveTest, AnInvalidTypedAddressIsRefusedAndTheRunGoesOn) {
  const char* invalid[] = {
      "00:16:53:4A:1B",          "00-16-53-4A-1B-2C", "00:16:53:4A:1B:2G",
      " 00:16:53:4A:1B:2C",      "0:16:53:4A:1B:2C",  "00:16:53:4A:1B:2C:33",
      "00:16:53:4A:1B:2C; ls /", "bluetooth",         "/dev/sda",
      "/dev/tty/../sda",         "/tmp/ttyS0",        "COM3",
  };
  choose_ev3(true);
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    type_address(text);
    clear_console();
    run_for(1);
    EXPECT_TRUE(console_has(
        "EV3 MAC '" + std::string(text) +
        "' is neither six two-digit hexadecimal octets separated by colons nor a serial port "
        "name (/dev/rfcommN or /dev/ttyXXX); the robot is not linked."));
    EXPECT_FALSE(console_has("ev3 connected"));
  }
  EXPECT_TRUE(brick.addresses().empty()) << "nothing unchecked reaches the link";
  EXPECT_TRUE(ports_asked().empty()) << "nothing unchecked reaches the serial layer";
  EXPECT_FALSE(ev3_connected());
}

TEST_F(RobotLiveTest, APortNameLinksTheBrickThroughThatSerialPort) {
  testing::PtyPeer paired_brick;
  {
    std::lock_guard lock(ports_mutex);
    port_target = paired_brick.path();
  }
  choose_ev3(true);
  type_address("/dev/rfcomm7");
  run_for(1);
  EXPECT_EQ(ports_asked(), std::vector<std::string>{"/dev/rfcomm7"});
  EXPECT_TRUE(console_has("ev3 connected"));
  EXPECT_TRUE(ev3_connected());
  EXPECT_TRUE(brick.addresses().empty()) << "no Bluetooth link was tried";
  EXPECT_FALSE(paired_brick.received(std::chrono::seconds(5), 1).empty())
      << "the drive commands went to the serial port";
}

TEST_F(RobotLiveTest, TheRobotIsLinkedAlsoWhenTheArmbandPortIsClosed) {
  choose_ev3(true);
  window->run_disconnect();
  ASSERT_TRUE(wait_for_jobs());
  clear_console();
  window->run_test();
  ASSERT_TRUE(wait_for_jobs());
  EXPECT_EQ(console_lines(),
            (std::vector<std::string>{"ev3 connected",
                                      "The armband is not connected; the test does not start."}));
  EXPECT_TRUE(ev3_connected());
  EXPECT_EQ(brick.links_made(), 1u);
  EXPECT_TRUE(brick.messages().empty());
  window->stop_test();
  expect_stopped();
}

TEST_F(RobotLiveTest, ClosingTheWindowDuringARunStopsTheMotors) {
  choose_ev3(true);
  press_start();
  ASSERT_TRUE(messages_received(brick, 2));
  window->close();
  ASSERT_TRUE(wait_for([&] { return window.isNull(); }));
  ASSERT_TRUE(brick.wait_for_messages(brick.drives().size() + 1, 2s));
  EXPECT_EQ(brick.stops(), 1u);
  EXPECT_FALSE(brick.motor(ev3::PORT_A).running);
}

TEST_F(RobotLiveTest, ReactAndMoveDriveTheLastLink) {
  window->react(4);  // no link yet: nothing to drive, nothing thrown
  choose_ev3(true);
  run_for(1);
  ASSERT_TRUE(brick.wait_for_messages(log().size() + 1, 2s));
  const std::size_t drives_before = brick.drives().size();
  window->react(3);
  window->move(25, 50);
  window->react(9);  // no row in the drive table: both wheels held still
  ASSERT_TRUE(brick.wait_for_messages(log().size() + 4, 2s));
  const std::vector<ev3::WheelSpeeds> drives = brick.drives();
  EXPECT_EQ(std::vector<ev3::WheelSpeeds>(
                drives.begin() + static_cast<std::ptrdiff_t>(drives_before), drives.end()),
            (std::vector<ev3::WheelSpeeds>{{25, -25}, {25, 12}, {0, 0}}));
}

}  // namespace
}  // namespace vemora
