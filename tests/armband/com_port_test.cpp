// The Win32 serial port against a real peer outside the test program: two COM ports
// joined to each other (VEMORA_TEST_COM_A and VEMORA_TEST_COM_B, e.g. "COM5" and "COM6").
// scripts/test-windows.sh makes them under wine from a pair of Linux pseudo-terminals
// joined by socat and mapped as dosdevices/com5 and com6; on Windows itself a virtual
// null-modem pair serves. Without them the tests are skipped, saying so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/armband/armband.h"
#include "core/armband/serial_port.h"
#include "core/armband/wine_line_speed.h"
#include "core/cancellation.h"
#include "core/console.h"
#include "core/robot/robot_error.h"
#include "core/robot/robot_link.h"
#include "core/robot/serial_transport.h"
#include "core/running_under_wine.h"
#include "support/eventually.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

bool running_on_wine() { return running_under_wine(); }

constexpr const char* wine_line_speed_reason =
    "wine cannot set 250000 baud on a pseudo-terminal (it reads back 38400)";

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A standard rate, which every driver (wine's too) sets as asked.
SerialSettings plain_settings(std::chrono::milliseconds read_timeout = 500ms) {
  SerialSettings settings;
  settings.baud = 115200;
  settings.read_timeout = read_timeout;
  return settings;
}

class ComPair : public ::testing::Test {
 protected:
  void SetUp() override {
    a_name = variable("VEMORA_TEST_COM_A");
    b_name = variable("VEMORA_TEST_COM_B");
    if (a_name.empty() || b_name.empty()) {
      GTEST_SKIP() << "no joined COM ports given (VEMORA_TEST_COM_A, VEMORA_TEST_COM_B)";
    }
  }

  std::unique_ptr<SerialPort> open(const std::string& name,
                                   SerialSettings settings = plain_settings()) {
    auto port = std::make_unique<SerialPort>(settings);
    port->set_port(name);
    port->open();
    // Whatever an earlier test left in the line is not this test's.
    port->reset_input_buffer();
    return port;
  }

  std::string a_name;
  std::string b_name;
};

TEST_F(ComPair, BytesCrossWholeInBothDirections) {
  auto a = open(a_name, plain_settings(5s));
  auto b = open(b_name, plain_settings(5s));
  std::string block(4096, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  const struct {
    SerialPort* from;
    SerialPort* to;
  } directions[] = {{a.get(), b.get()}, {b.get(), a.get()}};
  for (const auto& each : directions) {
    each.from->write(block);
    // One read gathers the whole block, however it is cut on the way.
    EXPECT_EQ(each.to->read(block.size()), block) << each.from->port() << " to " << each.to->port();
  }
}

TEST_F(ComPair, AReadReturnsWhatArrivedOnceItsTimeIsUp) {
  auto a = open(a_name);
  auto b = open(b_name);
  EXPECT_EQ(b->read(10), "") << "nothing was sent";
  a->write("abc");
  ASSERT_TRUE(testing::eventually([&] { return b->in_waiting() == 3; }));
  EXPECT_EQ(b->read(10), "abc");
}

TEST_F(ComPair, AReadWaitsForBytesThatComeLater) {
  auto a = open(a_name);
  auto b = open(b_name, plain_settings(10s));
  std::thread late_writer([&] {
    std::this_thread::sleep_for(100ms);
    a->write("late");
  });
  // Nothing is waiting when the read begins: it must not return with fewer bytes for that.
  EXPECT_EQ(b->read(4), "late");
  late_writer.join();
}

TEST_F(ComPair, WaitingBytesAreCountedAndDiscarded) {
  auto a = open(a_name);
  auto b = open(b_name);
  a->write("0123456789");
  ASSERT_TRUE(testing::eventually([&] { return b->in_waiting() == 10; }))
      << "waiting: " << b->in_waiting();
  b->reset_input_buffer();
  EXPECT_EQ(b->in_waiting(), 0u);
  EXPECT_EQ(b->read(10), "");
}

TEST_F(ComPair, APortIsHeldExclusively) {
  if (running_on_wine()) {
    GTEST_SKIP() << "wine does not hold a COM port exclusively (a second open succeeds)";
  }
  auto a = open(a_name);
  SerialPort second(plain_settings());
  second.set_port(a_name);
  EXPECT_THROW(second.open(), PortInUse);
  EXPECT_FALSE(second.is_open());
  EXPECT_THROW(SerialPort::probe(a_name), PortInUse);
  // The scan says so and goes on.
  ::_putenv_s(ports_variable, ":");
  ::_putenv_s(extra_ports_variable, a_name.c_str());
  {
    console::Capture console;
    EXPECT_TRUE(get_serial_ports().empty());
    EXPECT_THAT(console.lines(),
                ::testing::ElementsAre(
                    "Port " + a_name + " skipped: it is in use by another program.", "[]\n"));
  }
  ::_putenv_s(extra_ports_variable, ":");
  a->close();
  EXPECT_NO_THROW(SerialPort::probe(a_name));
  EXPECT_NO_THROW(second.open());
}

TEST_F(ComPair, MissingPortsAndClosedPortsFailClearly) {
  const struct {
    const char* name;
    const char* port;
  } missing[] = {{"an unmapped COM port", "COM250"}, {"not a COM name", "NOSUCHDEVICE"}};
  for (const auto& each : missing) {
    SerialPort port(plain_settings());
    port.set_port(each.port);
    try {
      port.open();
      ADD_FAILURE() << each.name << " opened";
    } catch (const PortInUse& error) {
      ADD_FAILURE() << each.name << ": " << error.what();
    } catch (const PortError& error) {
      EXPECT_THAT(error.what(),
                  HasSubstr(std::string("Serial port ") + each.port + ": open failed"));
    }
    EXPECT_THROW(SerialPort::probe(each.port), PortError) << each.name;
  }
  SerialPort closed(plain_settings());
  closed.set_port(a_name);
  EXPECT_THROW(closed.read(1), PortError);
  EXPECT_THROW(closed.write("x"), PortError);
  EXPECT_THROW(closed.in_waiting(), PortError);
}

TEST_F(ComPair, TheScanKeepsOnlyThePortsThatOpen) {
  // Only the ports named here: the machine's own COM ports are never probed.
  ::_putenv_s(ports_variable, ":");
  ::_putenv_s(extra_ports_variable, ("COM250:" + a_name).c_str());
  console::Capture console;
  const std::vector<std::string> found = get_serial_ports();
  ::_putenv_s(extra_ports_variable, ":");
  EXPECT_EQ(found, std::vector<std::string>{a_name});
  EXPECT_THAT(console.lines(), ::testing::ElementsAre("['" + a_name + "']\n"));
}

// Sets the wine-only line-speed switch for one test and clears it after.
class WineLineSpeedSwitch {
 public:
  explicit WineLineSpeedSwitch(const char* value) {
    ::_putenv_s(wine_line_speed::switch_variable, value);
  }
  ~WineLineSpeedSwitch() { ::_putenv_s(wine_line_speed::switch_variable, ""); }
};

TEST_F(ComPair, TheArmbandsLineSpeedIsSetAndReadBackOrRefused) {
  const WineLineSpeedSwitch off("");
  SerialPort port;  // the armband's settings: 250000 baud
  port.set_port(a_name);
  try {
    port.open();
    EXPECT_EQ(port.line_speed(), 250000);
  } catch (const PortError& error) {
    // The same refusal as on Linux when the driver keeps another speed.
    EXPECT_EQ(std::string(error.what()),
              "Serial port " + a_name +
                  ": setting 250000 baud failed: the device does not accept the line speed");
    EXPECT_FALSE(port.is_open());
    if (running_on_wine()) GTEST_SKIP() << wine_line_speed_reason << "; the refusal was checked";
    ADD_FAILURE() << "a Windows driver refused 250000 baud";
  }
}

// Under wine the switch lets the armband's port be used at the speed wine read back, and
// says so; on Windows it changes nothing (the speed is set as asked, or refused).
TEST_F(ComPair, TheWineLineSpeedSwitchAcceptsTheReadBackSpeedUnderWineOnly) {
  const WineLineSpeedSwitch on("1");
  SerialPort port;
  port.set_port(a_name);
  console::Capture console;
  if (!running_on_wine()) {
    try {
      port.open();
      EXPECT_EQ(port.line_speed(), 250000);
    } catch (const PortError& error) {
      EXPECT_THAT(error.what(), HasSubstr("does not accept the line speed"));
    }
    EXPECT_THAT(console.text(), Not(HasSubstr("Testing under wine")));
    return;
  }
  port.open();
  EXPECT_TRUE(port.is_open());
  EXPECT_NE(port.line_speed(), 250000);
  EXPECT_THAT(
      console.lines(),
      ::testing::Contains(HasSubstr(wine_line_speed::notice(a_name, 250000, port.line_speed()))));
}

TEST_F(ComPair, TheArmbandIsFoundByItsHandshake) {
  // Under wine the armband's speed is only reachable through the switch.
  const WineLineSpeedSwitch on("1");
  auto device = open(b_name, plain_settings(10s));
  std::thread armband([&] {
    if (device->read(1) == "0") device->write(std::string(1, armband_acknowledgement));
  });
  ::_putenv_s(ports_variable, ":");
  ::_putenv_s(extra_ports_variable, a_name.c_str());
  Armband link;
  console::Capture console;
  link.armband_connect();
  ::_putenv_s(extra_ports_variable, ":");
  armband.join();
  EXPECT_TRUE(link.s.is_open());
  EXPECT_EQ(link.s.port(), a_name);
  EXPECT_THAT(console.lines(), ::testing::Contains("Connected at port: " + a_name));
}

TEST_F(ComPair, ACancelledReadEndsWithWhatItHas) {
  auto a = open(a_name);
  auto b = open(b_name, plain_settings(std::chrono::minutes(5)));
  auto cancellation = std::make_shared<Cancellation>();
  b->set_cancellation(cancellation);
  a->write("xy");
  std::thread canceller([&] {
    testing::eventually([&] { return false; }, 200ms);
    cancellation->request();
  });
  // Ends long before its five minutes, with the two bytes that came.
  EXPECT_EQ(b->read(100), "xy");
  canceller.join();
}

TEST_F(ComPair, AnEv3CommandTravelsOverASerialPort) {
  auto brick = open(b_name, plain_settings(5s));
  ev3::RobotLink link(std::make_unique<ev3::SerialTransport>(a_name));
  EXPECT_EQ(link.describe(), "serial port " + a_name);
  link.react(4);
  // Framed as a direct command: a 2-byte size, then the rest of the message.
  const std::string size = brick->read(2);
  ASSERT_EQ(size.size(), 2u);
  const std::size_t rest = static_cast<unsigned char>(size[0]) |
                           static_cast<std::size_t>(static_cast<unsigned char>(size[1])) << 8;
  EXPECT_EQ(brick->read(rest).size(), rest);
  EXPECT_EQ(brick->in_waiting(), 0u);

  try {
    ev3::SerialTransport nowhere("COM250");
    ADD_FAILURE() << "COM250 opened";
  } catch (const ev3::RobotError& error) {
    EXPECT_THAT(error.what(), HasSubstr("no EV3 link to COM250"));
  }
}

}  // namespace
}  // namespace vemora
