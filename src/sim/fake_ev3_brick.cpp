/*
 * Plays the brick's side of each link on one thread: serve() polls the sockets, read_link() cuts
 * the bytes into messages, take_message() parses and records them, and apply() updates the motors.
 * Callers' threads share this state with the serving thread under mutex_, and changed_ wakes those
 * who wait for messages or for links to close. poll() waits without a time limit, so adding a link
 * or asking for the stop must be followed by wake(), which writes to a pipe that serve() also
 * watches.
 */
#include "sim/fake_ev3_brick.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "core/robot/robot_error.h"

namespace vemora::ev3 {
namespace {

constexpr std::size_t port_count = 4;
constexpr int all_ports = (1 << port_count) - 1;

// Further ports in the mask do not matter: a mask of all four ports counts as both wheels too.
bool selects_both_wheels(int ports) { return (ports & both_wheel_ports) == both_wheel_ports; }

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void throw_system_error(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// The pipe must exist before the thread starts, since serve() polls it at once. O_NONBLOCK lets
// the draining loop in serve() end when the pipe is empty and keeps wake() from blocking when it
// is full.
FakeEv3Brick::FakeEv3Brick() {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw_system_error("fake EV3 brick wake pipe");
  }
  wake_read_.reset(ends[0]);
  wake_write_.reset(ends[1]);
  server_ = std::thread([this] { serve(); });
}

FakeEv3Brick::~FakeEv3Brick() { stop_serving(); }

std::unique_ptr<Ev3Transport> FakeEv3Brick::connect(std::chrono::milliseconds write_timeout) {
  std::lock_guard lock(mutex_);
  if (vanished_) {
    throw RobotError("no EV3 link: the brick does not answer");
  }
  if (refusing_links_) {
    throw RobotError("no EV3 link: the brick refused it");
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw_system_error("fake EV3 brick socket pair");
  }
  UniqueFd host(ends[0]);
  UniqueFd brick(ends[1]);
  // Only the brick's end is made non-blocking here: read_link() reads until EAGAIN and would
  // otherwise hang on one link while the others wait.
  if (::fcntl(brick.get(), F_SETFL, O_NONBLOCK) != 0) {
    throw_system_error("fake EV3 brick end");
  }
  if (refusing_commands_) {
    ::shutdown(brick.get(), SHUT_RD);
  }
  // Numbers are never reused, so a message stays attributable after its link closed. A connect()
  // that throws above uses up no number.
  const std::size_t id = links_made_++;
  links_.push_back(Link{id, std::move(brick)});
  wake();
  return std::make_unique<FdTransport>(std::move(host), write_timeout,
                                       fmt::format("fake EV3 brick link {}", id));
}

Ev3Connector FakeEv3Brick::connector(std::chrono::milliseconds write_timeout) {
  return [this, write_timeout](const Ev3Address& address) {
    {
      // The lock ends with this block because connect() takes the same mutex, which is not
      // recursive.
      std::lock_guard lock(mutex_);
      addresses_.push_back(address);
    }
    return connect(write_timeout);
  };
}

std::vector<Ev3Address> FakeEv3Brick::addresses() const {
  std::lock_guard lock(mutex_);
  return addresses_;
}

void FakeEv3Brick::refuse_links() {
  std::lock_guard lock(mutex_);
  refusing_links_ = true;
}

void FakeEv3Brick::refuse_commands() {
  std::lock_guard lock(mutex_);
  refusing_commands_ = true;
  // A peer whose receiving side is shut makes the sender's writes fail with EPIPE; the
  // descriptors stay open, so the serving thread may go on polling them safely.
  for (const Link& link : links_) {
    ::shutdown(link.fd.get(), SHUT_RD);
  }
}

void FakeEv3Brick::vanish() {
  {
    // Set before the serving stops: otherwise a connect() in between could add a link that no
    // thread reads.
    std::lock_guard lock(mutex_);
    vanished_ = true;
  }
  stop_serving();
}

// The order matters: set the flag, wake the thread, join it, then close the links. The mutex must
// be free during the join, because serve() needs it to see the flag. A second call, as by the
// destructor after vanish(), finds nothing to join.
void FakeEv3Brick::stop_serving() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (server_.joinable()) {
    server_.join();
  }
  std::lock_guard lock(mutex_);
  links_.clear();  // closes the brick's ends now that no thread polls them
  changed_.notify_all();
}

// Takes no lock, so connect() may call it while holding mutex_.
void FakeEv3Brick::wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing else can go wrong worth reporting.
  [[maybe_unused]] const auto written = ::write(wake_write_.get(), &byte, 1);
}

void FakeEv3Brick::serve() {
  std::map<std::size_t, Bytes> pending;  // bytes of a message not yet complete, per link
  for (;;) {
    // Entry 0 is the wake pipe, so the link of watched[i] is ids[i - 1]. The list is rebuilt each
    // round to pick up links added or closed since.
    std::vector<pollfd> watched{{wake_read_.get(), POLLIN, 0}};
    std::vector<std::size_t> ids;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      for (const Link& link : links_) {
        watched.push_back({link.fd.get(), POLLIN, 0});
        ids.push_back(link.id);
      }
    }
    // Polls without the mutex, so callers are not held up. The copied descriptors stay valid
    // meanwhile, as links are removed only by this thread or after it has ended.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::lock_guard lock(mutex_);
      faults_.push_back(fmt::format("poll failed: {}", std::strerror(errno)));
      return;
    }
    // Several wake-ups may have piled up; bytes left in the pipe would make every later poll()
    // return at once.
    if (watched[0].revents != 0) {
      char drain[64];
      while (::read(wake_read_.get(), drain, sizeof drain) > 0) {
      }
    }
    for (std::size_t i = 1; i < watched.size(); ++i) {
      const std::size_t id = ids[i - 1];
      // Tests for any event, not just POLLIN, since poll() also reports hang-ups and errors
      // unasked; the read then shows whether the link has ended.
      if (watched[i].revents != 0 && !read_link(id, watched[i].fd, pending[id])) {
        close_link(id);
        pending.erase(id);
      }
    }
  }
}

// Reads all there is, then takes the complete messages and leaves an unfinished tail in `pending`
// for the next call. Returns false at end of stream or on a read error, but only after the
// messages that arrived before it were taken.
bool FakeEv3Brick::read_link(std::size_t id, int fd, Bytes& pending) {
  std::uint8_t chunk[4096];
  for (;;) {
    const auto got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      pending.insert(pending.end(), chunk, chunk + got);
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Evaluated before the messages are handled, because that work may change errno.
    const bool open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    // Take every whole message; the announced size says where each one ends.
    while (const auto size = announced_size(pending)) {
      // The size field's own 2 bytes are not part of the announced size: an announced 13 means a
      // message of 15 bytes, and with 14 pending the loop waits for more.
      if (pending.size() < 2 + *size) {
        break;
      }
      Bytes message(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(2 + *size));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(2 + *size));
      take_message(id, std::move(message));
    }
    return open;
  }
}

// A message that cannot be parsed is noted as a fault and dropped. One that asks for a reply or
// reserves variables is noted too, but still applied and recorded.
void FakeEv3Brick::take_message(std::size_t link, Bytes bytes) {
  std::lock_guard lock(mutex_);
  const auto command = parse_direct_command(bytes);
  if (!command) {
    faults_.push_back(fmt::format("link {}: not a direct command", link));
    changed_.notify_all();
    return;
  }
  const auto operations = parse_operations(command->operations);
  if (!operations) {
    faults_.push_back(fmt::format("link {}: message {} has operations the brick cannot read", link,
                                  command->counter));
    changed_.notify_all();
    return;
  }
  if (command->type != static_cast<std::uint8_t>(CommandType::without_reply)) {
    faults_.push_back(fmt::format("link {}: message {} asks for a reply", link, command->counter));
  }
  if (command->global_bytes != 0 || command->local_bytes != 0) {
    faults_.push_back(
        fmt::format("link {}: message {} reserves variables", link, command->counter));
  }
  // Applied and recorded under one lock, so whoever sees the message also sees its effect on the
  // motors.
  for (const Operation& operation : *operations) {
    apply(operation);
  }
  messages_.push_back(Message{link, std::move(bytes), *command, *operations});
  changed_.notify_all();
}

// The caller holds mutex_.
void FakeEv3Brick::apply(const Operation& operation) {
  const auto& parameters = operation.parameters;
  const int layer = parameters[0];
  const int ports = parameters[1];
  // Discards the whole operation, even if some of its ports exist. A mask of 0 passes and selects
  // no motor.
  if (layer != layer_0 || ports < 0 || ports > all_ports) {
    faults_.push_back(
        fmt::format("operation {:#04x} for layer {} ports {}", operation.opcode, layer, ports));
    return;
  }
  // Bit n of the mask stands for motors_[n]: ports 9 (1 + 8) reaches motors 0 and 3.
  for (std::size_t port = 0; port < port_count; ++port) {
    if ((ports & (1 << port)) == 0) {
      continue;
    }
    Motor& motor = motors_[port];
    switch (operation.opcode) {
      // Only stores the speed; whether the motor runs changes with start and stop alone.
      case opOutput_Speed:
        motor.speed = parameters[2];
        break;
      case opOutput_Start:
        motor.running = true;
        break;
      case opOutput_Stop:
        motor.running = false;
        break;
      default:
        break;
    }
  }
  // One start of both wheels makes one entry, with the speeds set by then. Starting the wheels in
  // two separate operations makes none.
  if (operation.opcode == opOutput_Start && selects_both_wheels(ports)) {
    drives_.push_back({motors_[0].speed, motors_[3].speed});
  }
  if (operation.opcode == opOutput_Stop) {
    // An unknown brake value is a fault, yet the motors have stopped and the stop still counts
    // below.
    if (parameters[2] != static_cast<int>(Brake::coast) &&
        parameters[2] != static_cast<int>(Brake::brake)) {
      faults_.push_back(fmt::format("output stop with brake {}", parameters[2]));
    }
    if (selects_both_wheels(ports)) {
      ++stops_;
    }
  }
}

// Erasing the Link also closes its descriptor, so this must run on the serving thread, between two
// polls.
void FakeEv3Brick::close_link(std::size_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(links_, [id](const Link& link) { return link.id == id; });
  changed_.notify_all();
}

std::vector<FakeEv3Brick::Message> FakeEv3Brick::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<WheelSpeeds> FakeEv3Brick::drives() const {
  std::lock_guard lock(mutex_);
  return drives_;
}

std::size_t FakeEv3Brick::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

// Takes a port mask with a single bit, not an index: 4 returns motors_[2], while 0 or 3 throws.
FakeEv3Brick::Motor FakeEv3Brick::motor(std::uint8_t port) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < port_count; ++i) {
    if (port == (1u << i)) {
      return motors_[i];
    }
  }
  throw std::invalid_argument("FakeEv3Brick::motor takes one of PORT_A .. PORT_D");
}

std::vector<std::string> FakeEv3Brick::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

std::size_t FakeEv3Brick::links_made() const {
  std::lock_guard lock(mutex_);
  return links_made_;
}

std::size_t FakeEv3Brick::open_links() const {
  std::lock_guard lock(mutex_);
  return links_.size();
}

// `count` is the total since the brick was made, not since this call, so messages recorded earlier
// satisfy it at once.
bool FakeEv3Brick::wait_for_messages(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
}

bool FakeEv3Brick::wait_for_open_links(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return links_.size() == count; });
}

}  // namespace vemora::ev3
