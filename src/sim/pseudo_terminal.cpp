/*
 * Builds the port in an order its steps depend on: the master is granted and unlocked before the
 * slave is opened, and the slave is raw before the link publishes it. A failed step throws through
 * fail() with its errno, and the constructor then undoes what exists with the same close() the
 * destructor uses. The descriptors and names themselves record how far construction got.
 */
#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vemora::sim {
namespace {

[[noreturn]] void fail(const std::string& step) {
  throw std::system_error(errno, std::generic_category(), "armband simulator: " + step);
}

std::string temporary_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  return (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
}

void set_close_on_exec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) fail("fcntl(FD_CLOEXEC)");
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  try {
    master_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_fd_ < 0) fail("posix_openpt");
    set_close_on_exec(master_fd_);
    if (grantpt(master_fd_) != 0) fail("grantpt");
    if (unlockpt(master_fd_) != 0) fail("unlockpt");
    char name[128];
    if (ptsname_r(master_fd_, name, sizeof name) != 0) fail("ptsname_r");
    slave_path_ = name;

    own_slave_fd_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own_slave_fd_ < 0) fail("open " + slave_path_);
    termios settings{};
    if (tcgetattr(own_slave_fd_, &settings) != 0) fail("tcgetattr " + slave_path_);
    cfmakeraw(&settings);
    if (tcsetattr(own_slave_fd_, TCSANOW, &settings) != 0) fail("tcsetattr " + slave_path_);

    // Set on the master alone: a slave descriptor opened by a host keeps the blocking mode that
    // host chose.
    const int flags = fcntl(master_fd_, F_GETFL);
    if (flags < 0 || fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK) < 0) fail("fcntl(O_NONBLOCK)");

    std::string folder_template = temporary_root() + "/vemora-armband-XXXXXX";
    if (mkdtemp(folder_template.data()) == nullptr) fail("mkdtemp " + folder_template);
    // Recorded before the symlink is tried, so that a failure there still has the folder removed.
    folder_ = folder_template;
    const std::string link = folder_ + "/armband";
    if (symlink(slave_path_.c_str(), link.c_str()) != 0) fail("symlink " + link);
    link_path_ = link;
  } catch (...) {
    // The destructor does not run for an object whose constructor throws.
    close();
    throw;
  }
}

PseudoTerminal::~PseudoTerminal() { close(); }

void PseudoTerminal::close() noexcept {
  // The name goes first: once the master is closed, the kernel may hand its number to
  // the next pseudo-terminal made on the machine, and a host opening the name then would
  // reach that one.
  remove_name();
  if (own_slave_fd_ >= 0) ::close(own_slave_fd_);
  if (master_fd_ >= 0) ::close(master_fd_);
  own_slave_fd_ = -1;
  master_fd_ = -1;
}

int PseudoTerminal::host_unread_bytes() const {
  int waiting = 0;
  // Asked of the slave, whose input queue holds what was written to the master.
  if (own_slave_fd_ < 0 || ::ioctl(own_slave_fd_, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

void PseudoTerminal::remove_name() noexcept {
  if (folder_.empty()) return;
  if (!link_path_.empty()) ::unlink(link_path_.c_str());
  ::rmdir(folder_.c_str());
  // An empty folder_ makes a second call do nothing; link_path_ keeps its text.
  folder_.clear();
}

}  // namespace vemora::sim
