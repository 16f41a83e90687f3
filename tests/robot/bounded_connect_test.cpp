#include "core/robot/bounded_connect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "core/robot/unique_fd.h"

namespace vemora::ev3 {
namespace {

using namespace std::chrono_literals;

// A loopback TCP listener that never accepts; its address is in `peer`.
struct Listener {
  Listener() {
    fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof peer;
    if (!fd || ::bind(fd.get(), address(), size) != 0 || ::listen(fd.get(), 0) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
      fd.reset();
    }
  }
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&peer); }

  UniqueFd fd;
  sockaddr_in peer{};
};

UniqueFd nonblocking_tcp_socket() {
  return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

TEST(BoundedConnect, ConnectsWhenThePeerAnswers) {
  Listener listener;
  if (!listener.fd) GTEST_SKIP() << "no loopback network here";
  const UniqueFd socket = nonblocking_tcp_socket();
  EXPECT_EQ(connect_within(socket.get(), listener.address(), sizeof listener.peer, 2s), 0);
}

TEST(BoundedConnect, NobodyListeningFailsWithItsReason) {
  Listener listener;
  if (!listener.fd) GTEST_SKIP() << "no loopback network here";
  listener.fd.reset();  // the port is free again: the connect is refused
  const UniqueFd socket = nonblocking_tcp_socket();
  EXPECT_EQ(connect_within(socket.get(), listener.address(), sizeof listener.peer, 2s),
            ECONNREFUSED);
}

TEST(BoundedConnect, PeerThatNeverAnswersTimesOut) {
  // A listener whose accept queue is full drops further connection requests, so the
  // next connect waits for an answer that does not come, as for a brick out of reach.
  Listener listener;
  if (!listener.fd) GTEST_SKIP() << "no loopback network here";
  std::vector<UniqueFd> queued;
  for (int i = 0; i < 8; ++i) {
    queued.push_back(nonblocking_tcp_socket());
    const int result =
        connect_within(queued.back().get(), listener.address(), sizeof listener.peer, 100ms);
    if (result == ETIMEDOUT) {
      SUCCEED();
      return;
    }
    ASSERT_EQ(result, 0) << std::strerror(result);
  }
  FAIL() << "the full accept queue took every connection";
}

TEST(BoundedConnect, ACancellationEndsTheWaitForAPeerThatNeverAnswers) {
  Listener listener;
  if (!listener.fd) GTEST_SKIP() << "no loopback network here";
  // Fill the accept queue (see above) until a connect would wait.
  std::vector<UniqueFd> queued;
  for (int i = 0; i < 8; ++i) {
    queued.push_back(nonblocking_tcp_socket());
    if (connect_within(queued.back().get(), listener.address(), sizeof listener.peer, 100ms) ==
        ETIMEDOUT) {
      break;
    }
  }
  Cancellation cancellation;
  std::thread closing([&] {
    std::this_thread::sleep_for(50ms);
    cancellation.request();
  });
  const UniqueFd socket = nonblocking_tcp_socket();
  // Only the cancellation can end this wait within the test's run; the result says it did.
  EXPECT_EQ(
      connect_within(socket.get(), listener.address(), sizeof listener.peer, 60s, &cancellation),
      ECANCELED);
  closing.join();
}

}  // namespace
}  // namespace vemora::ev3
