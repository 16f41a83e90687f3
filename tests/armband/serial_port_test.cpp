// The serial-port layer against real pseudo-terminals.
#include "core/armband/serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "armband/pty_peer.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::PtyPeer;
using Clock = std::chrono::steady_clock;

class SerialPortTest : public ::testing::Test {
 protected:
  explicit SerialPortTest(SerialSettings settings = {}) : port(settings) {}
  void SetUp() override {
    port.set_port(peer.path());
    port.open();
  }
  PtyPeer peer;
  SerialPort port;
};

// A port whose read time-out is far longer than any scheduling delay: tests that wait for
// a thread of their own to act use it, so that a late thread cannot look like a fault of
// the port.
class PatientSerialPortTest : public SerialPortTest {
 protected:
  PatientSerialPortTest() : SerialPortTest(patient()) {}
  static SerialSettings patient() {
    SerialSettings settings;
    settings.read_timeout = 10s;
    return settings;
  }
};

std::string all_byte_values() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(SerialPortObject, StartsClosedNamelessWithTheLinkSettings) {
  SerialPort port;
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(port.port(), "");
  EXPECT_EQ(port.settings().baud, 250000);
  EXPECT_EQ(port.settings().data_bits, 8);
  EXPECT_EQ(port.settings().parity, 'N');
  EXPECT_EQ(port.settings().stop_bits, 1);
  EXPECT_FALSE(port.settings().flow_control);
  EXPECT_EQ(port.settings().read_timeout, 500ms);
  EXPECT_EQ(port.settings().write_timeout, 500ms);
  port.close();  // harmless when closed
  port.close();
  EXPECT_FALSE(port.is_open());
}

TEST(SerialPortObject, EveryUseOfAClosedPortIsAPortErrorNamingTheOperation) {
  SerialPort port;
  port.set_port("/dev/nowhere");
  EXPECT_THAT([&] { port.write("0"); }, ::testing::ThrowsMessage<PortError>(
                                            AllOf(HasSubstr("/dev/nowhere"), HasSubstr("write"))));
  EXPECT_THAT([&] { port.read(1); }, ::testing::ThrowsMessage<PortError>(HasSubstr("read")));
  EXPECT_THROW(port.in_waiting(), PortError);
  EXPECT_THROW(port.reset_input_buffer(), PortError);
}

TEST(SerialPortObject, OpeningAMissingPortNamesPortAndOperation) {
  SerialPort port;
  EXPECT_THROW(port.open(), PortError);  // no name yet
  port.set_port("/dev/no-such-armband");
  EXPECT_THAT([&] { port.open(); }, ::testing::ThrowsMessage<PortError>(AllOf(
                                        HasSubstr("/dev/no-such-armband"), HasSubstr("open"))));
  EXPECT_FALSE(port.is_open());
}

TEST(SerialPortObject, ARegularFileIsNoSerialPort) {
  char path[] = "/tmp/vemora-not-a-port-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  SerialPort port;
  port.set_port(path);
  EXPECT_THROW(port.open(), PortError);
  EXPECT_FALSE(port.is_open());
  EXPECT_THROW(SerialPort::probe(path), PortError);
  ::unlink(path);
}

TEST(SerialPortObject, ProbeOpensAndClosesByName) {
  PtyPeer peer;
  EXPECT_NO_THROW(SerialPort::probe(peer.path()));
  EXPECT_THAT([] { SerialPort::probe("/dev/no-such-armband"); },
              ::testing::ThrowsMessage<PortError>(HasSubstr("/dev/no-such-armband")));
}

TEST_F(SerialPortTest, OpensAtTheRealCustomLineSpeed) {
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(port.line_speed(), 250000);
  EXPECT_THAT(port.describe(), AllOf(HasSubstr(peer.path()), HasSubstr("open"),
                                     HasSubstr("250000 baud"), HasSubstr("8N1")));
  port.close();
  EXPECT_THAT(port.describe(), HasSubstr("closed"));
}

TEST_F(SerialPortTest, AnOpenPortIsNeitherRenamedNorOpenedAgain) {
  EXPECT_THROW(port.set_port("/dev/other"), PortError);
  EXPECT_THROW(port.open(), PortError);
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(port.port(), peer.path());
  // Closed, the same object opens again.
  port.close();
  port.open();
  EXPECT_TRUE(port.is_open());
}

TEST_F(SerialPortTest, EveryByteValueTravelsUnchangedBothWays) {
  const std::string bytes = all_byte_values();
  peer.send(bytes);
  EXPECT_EQ(port.read(bytes.size()), bytes);
  port.write(bytes);
  EXPECT_EQ(peer.received(5s, bytes.size()), bytes);
  // Nothing was echoed back to the device side.
  EXPECT_EQ(peer.received(50ms), "");
}

TEST_F(PatientSerialPortTest, ReadReturnsAsSoonAsAllBytesArrived) {
  peer.send(std::string(208, 'x'));
  const auto start = Clock::now();
  EXPECT_EQ(port.read(208).size(), 208u);
  EXPECT_LT(Clock::now() - start, port.settings().read_timeout / 2);
}

TEST_F(PatientSerialPortTest, ReadWaitsForTheRestRatherThanReturningWhatWasWaiting) {
  peer.send("abc");
  ASSERT_TRUE(testing::wait_for_waiting(port, 3));
  std::thread late([&] {
    std::this_thread::sleep_for(150ms);
    peer.send("defgh");
  });
  EXPECT_EQ(port.read(8), "abcdefgh");
  late.join();
}

TEST_F(SerialPortTest, ReadTimeOutIsATotalNotAGapBetweenBytes) {
  // A byte is waiting before the read starts, and more keep coming during it; a gap
  // time-out would go on until all 208 had come, 100 ms apart (about 20 s).
  peer.send("x");
  ASSERT_TRUE(testing::wait_for_waiting(port, 1));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      std::this_thread::sleep_for(100ms);
      peer.send("x");
    }
  });
  const auto start = Clock::now();
  const std::string got = port.read(208);
  const auto took = Clock::now() - start;
  stop = true;
  trickle.join();
  EXPECT_GE(took, 480ms);
  EXPECT_LT(took, 5s);
  EXPECT_FALSE(got.empty());
  EXPECT_LT(got.size(), 208u);
  EXPECT_EQ(got, std::string(got.size(), 'x'));
}

TEST_F(SerialPortTest, ReadOfNothingReturnsEmptyAfterTheTimeOut) {
  const auto start = Clock::now();
  EXPECT_EQ(port.read(1), "");
  EXPECT_GE(Clock::now() - start, 480ms);
}

TEST_F(SerialPortTest, WaitingCountAndDiscard) {
  EXPECT_EQ(port.in_waiting(), 0u);
  peer.send("12345");
  ASSERT_TRUE(testing::wait_for_waiting(port, 5));
  EXPECT_EQ(port.in_waiting(), 5u);
  port.reset_input_buffer();
  EXPECT_EQ(port.in_waiting(), 0u);
  peer.send("6");
  EXPECT_EQ(port.read(1), "6");
}

TEST_F(SerialPortTest, WriteGivesUpAfterTheWriteTimeOutWhenNothingIsTaken) {
  // The device side never reads: the pseudo-terminal's buffer fills and stays full.
  const std::string big(4 << 20, 'x');
  const auto start = Clock::now();
  EXPECT_THAT([&] { port.write(big); }, ::testing::ThrowsMessage<PortError>(
                                            AllOf(HasSubstr(peer.path()), HasSubstr("write"))));
  EXPECT_LT(Clock::now() - start, 10 * port.settings().write_timeout);  // loose: it does end
}

TEST_F(SerialPortTest, AVanishedDeviceIsAPortErrorForReadAndWrite) {
  peer.vanish();
  EXPECT_THAT([&] { port.read(208); }, ::testing::ThrowsMessage<PortError>(
                                           AllOf(HasSubstr(peer.path()), HasSubstr("read"))));
  EXPECT_THAT([&] { port.write("3"); }, ::testing::ThrowsMessage<PortError>(HasSubstr("write")));
}

TEST_F(PatientSerialPortTest, DeviceVanishingDuringAReadEndsItAtOnce) {
  std::thread gone([&] {
    std::this_thread::sleep_for(100ms);
    peer.vanish();
  });
  // Only a read that noticed the hang-up ends with an error (a time-out returns what came)
  // and long before its 10 s time-out.
  const auto start = Clock::now();
  EXPECT_THROW(port.read(208), PortError);
  EXPECT_LT(Clock::now() - start, port.settings().read_timeout / 2);
  gone.join();
}

}  // namespace
}  // namespace vemora

namespace vemora {
namespace {

// A counted read shows the true waiting count before and after it, also when the port
// has taken in more than it handed out; plain reads and
// the waiting count afterwards see the same bytes in the same order; a discard drops
// what was taken in too.
TEST_F(SerialPortTest, CountedReadShowsTheTrueWaitingCounts) {
  struct Case {
    const char* what;
    std::size_t sent;
    std::size_t asked;
  };
  const Case cases[] = {
      {"one frame waiting", 208, 208},
      {"three frames waiting", 624, 208},
      {"nearly a full terminal input buffer", 4000, 208},
      {"a short read", 100, 208},
  };
  std::string stream;
  for (int i = 0; i < 4000; ++i) stream += static_cast<char>(i * 7 % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sent = stream.substr(0, c.sent);
    peer.send(sent);
    ASSERT_TRUE(testing::wait_for_waiting(port, c.sent));
    const SerialPort::CountedRead counted = port.read_counted(c.asked);
    const std::size_t read = std::min(c.sent, c.asked);
    EXPECT_EQ(counted.waiting_before, c.sent);
    EXPECT_EQ(counted.bytes, sent.substr(0, read));
    EXPECT_EQ(counted.waiting_after, c.sent - read);
    EXPECT_EQ(port.in_waiting(), c.sent - read);
    // The rest comes out of plain reads in order.
    EXPECT_EQ(port.read(c.sent - read), sent.substr(read));
    EXPECT_EQ(port.in_waiting(), 0u);
  }
  peer.send(stream.substr(0, 624));
  ASSERT_TRUE(testing::wait_for_waiting(port, 624));
  EXPECT_EQ(port.read_counted(208).waiting_after, 416u);
  port.reset_input_buffer();
  EXPECT_EQ(port.in_waiting(), 0u);
  EXPECT_EQ(port.read_counted(1).waiting_before, 0u);
}

}  // namespace
}  // namespace vemora
