// The EV3 robot: linking it at the start of a test run with "EV3" chosen, and react /
// move on the last link made. The test loop drives each run's own link through
// RobotControl (robot_control.h), so a run started with "None" never drives the robot,
// whatever an earlier run linked.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "core/console.h"
#include "core/robot/ev3_address.h"
#include "core/robot/ev3_port_name.h"
#include "mainwindow.h"

namespace vemora {
namespace {

#if defined(_WIN32)
constexpr const char* ev3_port_name_example = "COM1 to COM256";
#else
constexpr const char* ev3_port_name_example = "/dev/rfcommN or /dev/ttyXXX";
#endif

std::shared_ptr<ev3::RobotLink> current_link(MainWindow& window) {
  std::lock_guard lock(window.session_mutex_);
  return window.myEV3;
}

}  // namespace

std::shared_ptr<ev3::RobotLink> MainWindow::link_ev3(const std::string& typed_address) {
  // The field's text is operator input: it reaches the Bluetooth layer only as a checked
  // address, and the serial layer only as a plain device name of this system.
  const std::string& text = typed_address.empty() ? settings_default.ev3_mac : typed_address;
  const std::optional<ev3::Ev3Address> address = ev3::parse_ev3_address(text);
  const bool port_name = !address && ev3::is_ev3_port_name(text);
  if (!address && !port_name) {
    console::print(
        "EV3 MAC '{}' is neither six two-digit hexadecimal octets separated by colons nor a "
        "serial port name ({}); the robot is not linked.",
        text, ev3_port_name_example);
    return nullptr;
  }

  ev3::Ev3Connector connect;
  ev3::Ev3PortConnector connect_port;
  {
    std::lock_guard lock(session_mutex_);
    connect = ev3_connector;
    connect_port = ev3_port_connector;
  }
  const std::string shown = address ? address->to_string() : text;
  std::shared_ptr<ev3::RobotLink> link;
  try {
    link = std::make_shared<ev3::RobotLink>(address ? connect(*address) : connect_port(text));
  } catch (const std::exception& error) {
    console::print("Linking the EV3 robot at {} failed: {}; the test goes on without the robot.",
                   shown, error.what());
    return nullptr;
  }

  std::shared_ptr<ev3::RobotLink> earlier;
  {
    std::lock_guard lock(session_mutex_);
    earlier = std::exchange(myEV3, link);
    EV3_CONNECTED = true;
  }
  // The earlier link (if nothing else holds it) is closed here, outside the lock.
  earlier.reset();
  console::line("ev3 connected");
  return link;
}

// Both throw ev3::RobotError when the command cannot be sent; without a link they do
// nothing.
void MainWindow::react(int predicted_class) {
  if (const auto link = current_link(*this)) link->react(predicted_class);
}

void MainWindow::move(int speed, int turn) {
  if (const auto link = current_link(*this)) link->move(speed, turn);
}

}  // namespace vemora
