#pragma once
// Robot control for one test run: the run's own link, driven once per prediction and
// stopped when the run ends, however it ends. A command that cannot be sent ends robot
// control for the run with one console line; the run itself goes on, and nothing of the
// failure reaches the classification.
#include <functional>
#include <memory>

#include "core/robot/robot_link.h"

namespace vemora {

class RobotControl {
 public:
  // `link` null: a run without the robot, and every call does nothing.
  explicit RobotControl(std::shared_ptr<ev3::RobotLink> link);
  // Stops both motors (see finish).
  ~RobotControl();
  RobotControl(const RobotControl&) = delete;
  RobotControl& operator=(const RobotControl&) = delete;

  // One drive command for the predicted class (a class outside the drive table holds
  // both wheels still).
  void react(int predicted_class) noexcept;

  // Both wheels held at speed 0, as for a class outside the drive table: what a window
  // whose gesture was rejected commands (doing nothing is the safe error).
  void hold_still() noexcept;

  // Stops both motors, coasting, so that the robot is not left driving with nobody
  // steering; then robot control is over. Nothing is sent after a failed command.
  void finish() noexcept;

  bool active() const { return link_ != nullptr; }

 private:
  void send(const std::function<void(ev3::RobotLink&)>& command) noexcept;

  std::shared_ptr<ev3::RobotLink> link_;  // null once robot control has ended
};

}  // namespace vemora
