#pragma once
// A serial port by which a paired brick is reached (its serial-port profile appears as a
// COM port on Windows, as an RFCOMM or tty device on Linux). What an operator types is
// accepted only as a plain device name of this system, never as a path that could lead
// elsewhere:
//   Windows: "COM1" to "COM256" (either case, no leading zero);
//   elsewhere: "/dev/rfcommN" or "/dev/tty" followed by letters and digits only
//   ("/dev/ttyUSB0", "/dev/ttyS1"), so no other directory and no "..".
#include <string_view>

namespace vemora::ev3 {

bool is_ev3_port_name(std::string_view text);

}  // namespace vemora::ev3
