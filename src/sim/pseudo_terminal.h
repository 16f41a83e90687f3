#pragma once
// A pseudo-terminal whose slave side stands for the armband's serial port. The slave is
// put in raw mode (no echo, no line editing, no output processing) and one slave
// descriptor stays open here, so that hosts may open, close and reopen the port without
// the master ever seeing a hang-up. That descriptor is never locked and never sets the
// tty's exclusive mode: hosts take the port exclusively, and the simulator itself must
// not count as a holder. A symlink in a private temporary folder gives the
// port a stable name that disappears with the device, so a later pseudo-terminal that
// reuses the same /dev/pts number is never mistaken for this one.
#include <string>

namespace vemora::sim {

class PseudoTerminal {
 public:
  // Throws std::system_error naming the step that failed.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The name hosts open: the symlink to the slave.
  const std::string& port_path() const { return link_path_; }
  const std::string& slave_path() const { return slave_path_; }

  // The master side, non-blocking; -1 once closed.
  int master_fd() const { return master_fd_; }
  bool is_open() const { return master_fd_ >= 0; }

  // Bytes sent to the host that it has not read yet (0 once closed).
  int host_unread_bytes() const;

  // Closes the master and the own slave descriptor and removes the port's name: hosts
  // that hold the port get EIO and a hang-up, new opens fail. Harmless when closed.
  void close() noexcept;

 private:
  void remove_name() noexcept;

  int master_fd_ = -1;
  int own_slave_fd_ = -1;
  std::string slave_path_;
  std::string folder_;
  std::string link_path_;
};

}  // namespace vemora::sim
