// A read's time-out is a total that signals do not stretch: every interrupted wait takes
// the time left from the deadline again.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "armband/pty_peer.h"
#include "core/armband/serial_port.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

extern "C" void ignore_signal(int) {}

// Installs a do-nothing SIGUSR1 handler without SA_RESTART, so that each signal
// interrupts a wait in progress with EINTR; restores the old one afterwards.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR1, &action, &previous_);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

 private:
  struct sigaction previous_ {};
};

TEST(SerialPortSignals, ASignalStormDoesNotStretchTheReadTimeOut) {
  testing::PtyPeer peer;  // sends nothing: the read runs its whole 0.5 s
  SerialPort port;
  port.set_port(peer.path());
  port.open();
  InterruptingSignal handler;

  const pthread_t reader = ::pthread_self();
  std::atomic<bool> read_over{false};
  // A signal every millisecond for up to 6 s: a wait that starts its full time again
  // after each one would only end when the storm does.
  std::thread storm([&] {
    const auto storm_end = Clock::now() + 6s;
    while (!read_over && Clock::now() < storm_end) {
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(1ms);
    }
  });

  const auto start = Clock::now();
  const std::string got = port.read(208);
  const auto took = Clock::now() - start;
  read_over = true;
  storm.join();

  EXPECT_EQ(got, "");
  EXPECT_LT(took, 2s) << "the read ended after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";
}

}  // namespace
}  // namespace vemora
