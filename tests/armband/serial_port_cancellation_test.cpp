// A port that follows a cancellation ends its waits once it is requested, as at their
// time-out, so that a window that closes never waits out a read or a write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "armband/pty_peer.h"
#include "core/armband/serial_port.h"
#include "core/cancellation.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time-outs far beyond the test's run: only the cancellation can end the waits below.
SerialSettings endless() {
  SerialSettings settings;
  settings.read_timeout = 60s;
  settings.write_timeout = 60s;
  return settings;
}

class CancelledPort : public ::testing::Test {
 protected:
  void SetUp() override {
    port.set_cancellation(cancellation);
    port.set_port(peer.path());
    port.open();
  }
  // Requests the cancellation from another thread once the wait has begun.
  std::thread cancel_soon() {
    return std::thread([this] {
      std::this_thread::sleep_for(50ms);
      cancellation->request();
    });
  }

  testing::PtyPeer peer;
  std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
  SerialPort port{endless()};
};

TEST_F(CancelledPort, AReadUnderWayReturnsWhatItHasOnceCancelled) {
  peer.send("ab");
  std::thread canceller = cancel_soon();
  const auto start = Clock::now();
  EXPECT_EQ(port.read(208), "ab");
  EXPECT_LT(Clock::now() - start, 30s);  // a read that ignored it would run its 60 s
  canceller.join();
  EXPECT_TRUE(port.is_open());  // the port itself stays usable for whatever ends it
}

TEST_F(CancelledPort, AWriteThatCannotGoOnFailsOnceCancelled) {
  // The device side never reads: the pseudo-terminal fills and stays full.
  const std::string big(4 << 20, 'x');
  std::thread canceller = cancel_soon();
  EXPECT_THAT([&] { port.write(big); },
              ::testing::ThrowsMessage<PortError>(::testing::HasSubstr("cancelled")));
  canceller.join();
}

}  // namespace
}  // namespace vemora
