#pragma once
// The one error category for robot failures: a link that cannot be made, a command that
// cannot be sent. The message is one plain sentence that a console line can carry.
#include <stdexcept>

namespace vemora::ev3 {

class RobotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vemora::ev3
