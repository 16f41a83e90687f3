#pragma once
// A stand-in EV3 brick for tests (unit tests and the window's integration tests). Each
// connect() makes a socket pair: the caller gets an FdTransport on one end, the brick
// serves the other on its own thread, parses every direct command, checks it, and
// records what a real brick would do with its motors.
//
//   ev3::FakeEv3Brick brick;
//   ev3::RobotLink link(brick.connect());
//   link.react(4);
//   brick.wait_for_messages(1, 2s);
//   brick.drives();  // {{100, 100}}
//
// Code that links by address (the window) takes brick.connector() in place of
// bluetooth_connector().
//
// It can also misbehave: refuse new links, refuse commands (the sender's next write
// fails), or vanish altogether.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/robot/direct_command.h"
#include "core/robot/drive.h"
#include "core/robot/ev3_address.h"
#include "core/robot/ev3_connector.h"
#include "core/robot/ev3_transport.h"
#include "core/robot/fd_transport.h"
#include "core/robot/operations.h"
#include "core/robot/unique_fd.h"

namespace vemora::ev3 {

class FakeEv3Brick {
 public:
  struct Message {
    std::size_t link = 0;  // 0 for the first connect(), 1 for the next, ...
    Bytes bytes;           // the whole message as received
    DirectCommand command;
    std::vector<Operation> operations;
  };

  struct Motor {
    int speed = 0;
    bool running = false;
  };

  FakeEv3Brick();
  ~FakeEv3Brick();
  FakeEv3Brick(const FakeEv3Brick&) = delete;
  FakeEv3Brick& operator=(const FakeEv3Brick&) = delete;

  // A new link to the brick. Throws RobotError when the brick refuses links or vanished,
  // as a Bluetooth connect to it would.
  std::unique_ptr<Ev3Transport> connect(
      std::chrono::milliseconds write_timeout = default_write_timeout);

  // A connector for code that links by address (see ev3_connector.h): it records the
  // address asked for and calls connect(). The brick must outlive the connector.
  Ev3Connector connector(std::chrono::milliseconds write_timeout = default_write_timeout);
  // The addresses asked for through connector(), in order (refused ones included).
  std::vector<Ev3Address> addresses() const;

  // From now on connect() throws RobotError; open links stay.
  void refuse_links();
  // The brick stops taking commands on every link, open or later: the sender's next
  // write fails with RobotError. What it received before is still recorded.
  void refuse_commands();
  // The brick is gone: its ends are closed at once (bytes not yet read are lost), every
  // later write on a link to it fails, and connect() throws RobotError.
  void vanish();

  // Every well-formed direct command received, in order of arrival.
  std::vector<Message> messages() const;
  // (right = port A, left = port D) speeds at each output start of both wheels.
  std::vector<WheelSpeeds> drives() const;
  // Output stops of both wheels received.
  std::size_t stops() const;
  // The present state of one output port (PORT_A, PORT_B, PORT_C or PORT_D).
  Motor motor(std::uint8_t port) const;
  // One line for each message the brick could not take (bad framing, unknown operation,
  // a layer other than 0, a reply asked for). A correct client leaves this empty.
  std::vector<std::string> faults() const;
  std::size_t links_made() const;
  std::size_t open_links() const;

  // Wait until at least `count` messages were recorded (true) or the time is up (false).
  bool wait_for_messages(std::size_t count, std::chrono::milliseconds timeout) const;
  // Wait until exactly `count` links are open, e.g. after the client dropped one.
  bool wait_for_open_links(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Link {
    std::size_t id = 0;
    UniqueFd fd;  // the brick's end; closed only by the serving thread or after it ended
  };

  void serve();
  bool read_link(std::size_t id, int fd, Bytes& pending);
  void take_message(std::size_t link, Bytes bytes);
  void apply(const Operation& operation);
  void close_link(std::size_t id);
  void wake();
  void stop_serving();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Link> links_;
  std::size_t links_made_ = 0;
  std::vector<Ev3Address> addresses_;
  bool refusing_links_ = false;
  bool refusing_commands_ = false;
  bool vanished_ = false;
  bool stopping_ = false;

  std::vector<Message> messages_;
  std::vector<WheelSpeeds> drives_;
  std::size_t stops_ = 0;
  std::array<Motor, 4> motors_{};
  std::vector<std::string> faults_;

  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::thread server_;
};

}  // namespace vemora::ev3
