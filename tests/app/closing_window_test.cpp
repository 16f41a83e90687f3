// Closing the window while a long wait runs: the connect scan over ports that never
// answer, and the robot's connect to a brick that never answers. The window must go at
// once, not after the waits have run their course; the tests show it by what the wait
// never reached (the next candidate, the connect's own time-out), not by a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include "core/cancellation.h"
#include "core/robot/bounded_connect.h"
#include "core/robot/robot_error.h"
#include "core/robot/unique_fd.h"
#include "session_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::SessionTest;
using ClosingWindowTest = SessionTest;

TEST_F(ClosingWindowTest, ClosingDuringAScanOfSilentPortsStopsBeforeTheNextCandidate) {
  sim::SimulatorOptions silent;
  silent.silent = true;
  const auto first = std::make_unique<sim::ArmbandSimulator>(silent);
  const auto second = std::make_unique<sim::ArmbandSimulator>(silent);
  ::setenv(extra_ports_variable, (first->port_path() + ":" + second->port_path()).c_str(), 1);
  open_window();

  click(window->pushButtonConnect);
  ASSERT_TRUE(wait_for([&] { return first->received_commands() == "0"; }));
  window->close();
  ASSERT_TRUE(wait_for([&] { return window.isNull(); }));

  EXPECT_TRUE(console_has("Connect scan stopped: the link is closing."));
  EXPECT_FALSE(console_has("Handshaking at port: " + second->port_path()));
  EXPECT_EQ(second->received_commands(), "");
}

// A loopback listener whose accept queue is full: a further connect waits for an answer
// that never comes, as for a brick out of reach.
class UnansweringPeer {
 public:
  UnansweringPeer() {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    peer_.sin_family = AF_INET;
    peer_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof peer_;
    if (!listener_ || ::bind(listener_.get(), address(), size) != 0 ||
        ::listen(listener_.get(), 0) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&peer_), &size) != 0) {
      listener_.reset();
      return;
    }
    for (int i = 0; i < 8; ++i) {
      queued_.push_back(socket());
      const int result = ev3::connect_within(queued_.back().get(), address(), sizeof peer_, 100ms);
      if (result == ETIMEDOUT) {
        full_ = true;
        return;
      }
    }
  }
  bool ready() const { return full_; }
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&peer_); }
  static ev3::UniqueFd socket() {
    return ev3::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  }
  socklen_t size() const { return sizeof peer_; }

 private:
  ev3::UniqueFd listener_;
  sockaddr_in peer_{};
  std::vector<ev3::UniqueFd> queued_;
  bool full_ = false;
};

TEST_F(ClosingWindowTest, ClosingDuringTheRobotsConnectEndsItWithoutWaitingItsTimeOut) {
  UnansweringPeer brick;
  if (!brick.ready()) GTEST_SKIP() << "no loopback network with a full accept queue here";
  open_window();

  // The program's connector with a socket this test made in place of Bluetooth: the same
  // bounded connect, following the window's cancellation.
  std::atomic<bool> connecting{false};
  std::atomic<int> outcome{-1};
  const std::shared_ptr<const Cancellation> closing = window->cancellation;
  window->ev3_connector = [&,
                           closing](const ev3::Ev3Address&) -> std::unique_ptr<ev3::Ev3Transport> {
    const ev3::UniqueFd socket = UnansweringPeer::socket();
    connecting = true;
    outcome = ev3::connect_within(socket.get(), brick.address(), brick.size(), 60s, closing.get());
    throw ev3::RobotError("no EV3 link");
  };
  MainWindow* target = window;
  window->start_job([target] { target->link_ev3("00:16:53:00:00:01"); });
  ASSERT_TRUE(wait_for([&] { return connecting.load(); }));

  window->close();
  ASSERT_TRUE(wait_for([&] { return window.isNull(); }));
  EXPECT_EQ(outcome, ECANCELED);
}

}  // namespace
}  // namespace vemora
