/*
 * Exercises FdTransport over real descriptors, a socket pair or a pipe, whose other end the test
 * reads, ignores or closes. The transport takes ownership of the descriptor it is given, and send
 * either delivers all the bytes or throws RobotError. A broken link must show up as that error,
 * without SIGPIPE ending the process or staying pending.
 */
#include "core/robot/fd_transport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <thread>

#include "core/robot/bytes.h"
#include "core/robot/robot_error.h"

namespace vemora::ev3 {
namespace {

using namespace std::chrono_literals;

// ours is moved into the transport while theirs stays with the test, so resetting theirs plays a
// peer that hangs up.
struct SocketPair {
  SocketPair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ours.reset(ends[0]);
    theirs.reset(ends[1]);
  }
  UniqueFd ours;
  UniqueFd theirs;
};

// i * 7 alone repeats every 256 bytes. The i / 251 term shifts the pattern, so byte 256 is 1 where
// byte 0 is 0, and a lost or doubled block shows up.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

bool sigpipe_pending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipe_blocked() {
  sigset_t mask;
  // With a null set nothing is changed; the call only reads the thread's current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

TEST(FdTransport, CarriesOnThroughPartialWritesUntilAllIsSent) {
  // Far more than a socket buffer holds, read slowly in small pieces on the other side.
  const Bytes sent = pattern(4 << 20);
  SocketPair pair;
  FdTransport transport(std::move(pair.ours), 10s);
  Bytes received;
  // The reader must run before send starts, as send cannot finish until someone drains the socket.
  std::thread reader([&] {
    std::array<std::uint8_t, 3000> chunk;
    while (received.size() < sent.size()) {
      const auto got = ::read(pair.theirs.get(), chunk.data(), chunk.size());
      if (got <= 0) break;
      received.insert(received.end(), chunk.begin(), chunk.begin() + got);
    }
  });
  transport.send(sent);
  // received belongs to the reader thread until the join; comparing earlier would be a data race.
  reader.join();
  EXPECT_EQ(received, sent);
}

TEST(FdTransport, GivesUpWhenNobodyReadsWithinTheTimeOut) {
  SocketPair pair;
  FdTransport transport(std::move(pair.ours), 50ms, "test socket");
  try {
    transport.send(pattern(4 << 20));
    FAIL() << "a link nobody reads took 4 MiB";
  } catch (const RobotError& error) {
    EXPECT_NE(std::string(error.what()).find("test socket"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
  }
}

TEST(FdTransport, ClosedPeerGivesTheErrorNotSigpipe) {
  SocketPair pair;
  FdTransport transport(std::move(pair.ours));
  pair.theirs.reset();
  const Bytes message{0x05, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};
  EXPECT_THROW(transport.send(message), RobotError);
  EXPECT_THROW(transport.send(message), RobotError);
  EXPECT_FALSE(sigpipe_pending());
}

TEST(FdTransport, PipeWithoutReaderGivesTheErrorNotSigpipe) {
  // Not a socket, so MSG_NOSIGNAL cannot help: SIGPIPE must be held back around write.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd read_end(ends[0]);
  FdTransport transport{UniqueFd(ends[1])};
  const Bytes bytes{1, 2, 3};
  // This send succeeds and leaves its bytes in the pipe, so the later failure comes from closing
  // the read end.
  transport.send(bytes);
  read_end.reset();
  EXPECT_THROW(transport.send(bytes), RobotError);
  EXPECT_FALSE(sigpipe_pending());
  // The signal mask has to be back as it was, or the calling thread would keep SIGPIPE blocked
  // after the send.
  EXPECT_FALSE(sigpipe_blocked());
}

TEST(FdTransport, EmptySendWritesNothing) {
  SocketPair pair;
  FdTransport transport(std::move(pair.ours));
  // With the peer gone, even one write would fail, so a quiet return shows that none was made.
  pair.theirs.reset();
  EXPECT_NO_THROW(transport.send({}));
}

TEST(FdTransport, RefusesADescriptorThatIsNotOpen) {
  EXPECT_THROW(FdTransport(UniqueFd{}), RobotError);
}

}  // namespace
}  // namespace vemora::ev3
