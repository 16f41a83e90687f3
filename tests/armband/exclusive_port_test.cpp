// The port is held exclusively: a second port object, or a second program, cannot open
// it while it is open, and it is free again after close.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "armband/pty_peer.h"
#include "core/armband/serial_port.h"

extern char** environ;

namespace vemora {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::PtyPeer;
using ::testing::ThrowsMessage;

const char* const in_use = "in use by another program";

TEST(ExclusivePort, ASecondPortObjectCannotOpenOrProbeAHeldPortUntilItIsClosed) {
  PtyPeer peer;
  SerialPort first, second;
  first.set_port(peer.path());
  second.set_port(peer.path());
  first.open();

  EXPECT_THAT([&] { second.open(); },
              ThrowsMessage<PortInUse>(AllOf(HasSubstr(peer.path()), HasSubstr(in_use))));
  EXPECT_FALSE(second.is_open());
  EXPECT_THAT([&] { SerialPort::probe(peer.path()); },
              ThrowsMessage<PortInUse>(AllOf(HasSubstr(peer.path()), HasSubstr(in_use))));
  EXPECT_TRUE(first.is_open());  // the failed attempts took nothing from the holder

  first.close();
  EXPECT_NO_THROW(SerialPort::probe(peer.path()));
  ASSERT_NO_THROW(second.open());
  EXPECT_THROW(first.open(), PortInUse);  // now the other way round
  second.close();
  EXPECT_NO_THROW(first.open());
}

// The tty's exclusive mode outlives the descriptor that set it while anything else keeps
// the tty alive (here the peer's own slave descriptor): it must be gone after close and
// after a probe, or the next open of the port would fail.
TEST(ExclusivePort, TheTerminalsExclusiveModeIsSetWhileOpenAndClearedOnClose) {
  PtyPeer peer;
  const auto exclusive_now = [&] {
    // Root opens an exclusive tty anyway; anybody else gets EBUSY, which says the same.
    const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    int exclusive = 0;
    const bool known = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return known && exclusive != 0;
  };
  SerialPort port;
  port.set_port(peer.path());
  port.open();
  EXPECT_TRUE(exclusive_now());
  port.close();
  EXPECT_FALSE(exclusive_now());
  SerialPort::probe(peer.path());
  EXPECT_FALSE(exclusive_now());
}

// Another program, here flock(1), which holds the port's lock while its command runs.
class OtherProgram {
 public:
  // Runs `flock [options] path command...` with pipes on its standard input and output.
  explicit OtherProgram(std::vector<std::string> arguments) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    arguments.insert(arguments.begin(), "flock");
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "flock", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~OtherProgram() {
    close_input();
    if (from_child_ >= 0) ::close(from_child_);
    exit_status();
  }
  bool started() const { return pid_ > 0; }

  // Sends one line through the command (cat) and waits for it to come back: once it
  // has, flock holds the lock.
  bool echoes(const std::string& line) {
    const std::string sent = line + "\n";
    if (::write(to_child_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
      return false;
    std::string got;
    char c;
    while (got.size() < sent.size() && ::read(from_child_, &c, 1) == 1) got += c;
    return got == sent;
  }
  void close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
  }
  // Waits for the program to end; its exit status, or -1.
  int exit_status() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

TEST(ExclusivePort, APortHeldByAnotherProgramIsInUseAndFreeOnceItLetsGo) {
  PtyPeer peer;
  OtherProgram holder({peer.path(), "cat"});
  if (!holder.started()) GTEST_SKIP() << "flock(1) is not installed";
  ASSERT_TRUE(holder.echoes("holding"));

  SerialPort port;
  port.set_port(peer.path());
  EXPECT_THAT([&] { port.open(); }, ThrowsMessage<PortInUse>(HasSubstr(in_use)));
  EXPECT_THROW(SerialPort::probe(peer.path()), PortInUse);

  holder.close_input();  // cat ends, flock lets go
  EXPECT_EQ(holder.exit_status(), 0);
  EXPECT_NO_THROW(port.open());
}

TEST(ExclusivePort, AnotherProgramCannotTakeThePortWhileItIsOpen) {
  PtyPeer peer;
  SerialPort port;
  port.set_port(peer.path());
  port.open();
  OtherProgram intruder({"--nonblock", peer.path(), "true"});
  if (!intruder.started()) GTEST_SKIP() << "flock(1) is not installed";
  EXPECT_EQ(intruder.exit_status(), 1);  // flock's answer for a lock held elsewhere

  port.close();
  OtherProgram after({"--nonblock", peer.path(), "true"});
  EXPECT_EQ(after.exit_status(), 0);
}

}  // namespace
}  // namespace vemora
