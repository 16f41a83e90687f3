#include "robot_control.h"

#include <exception>
#include <utility>

#include "core/console.h"

namespace vemora {

RobotControl::RobotControl(std::shared_ptr<ev3::RobotLink> link) : link_(std::move(link)) {}

RobotControl::~RobotControl() { finish(); }

void RobotControl::react(int predicted_class) noexcept {
  send([predicted_class](ev3::RobotLink& link) { link.react(predicted_class); });
}

void RobotControl::hold_still() noexcept {
  send([](ev3::RobotLink& link) { link.move(0, 0); });
}

void RobotControl::send(const std::function<void(ev3::RobotLink&)>& command) noexcept {
  if (!link_) return;
  try {
    command(*link_);
  } catch (const std::exception& error) {
    // Part of the command may be on the wire, so the link is of no further use; the
    // window it was meant for is not classified again.
    console::print("The EV3 robot did not take a command ({}); robot control ends for this run.",
                   error.what());
    link_.reset();
  }
}

void RobotControl::finish() noexcept {
  if (!link_) return;
  const std::shared_ptr<ev3::RobotLink> link = std::exchange(link_, nullptr);
  try {
    link->stop();
  } catch (const std::exception& error) {
    console::print("Stopping the EV3 motors failed: {}", error.what());
  }
}

}  // namespace vemora
