#pragma once
// The built-in settings of a session; nothing reads them from outside and nothing
// changes them at run time.
#include <string>

namespace vemora {

struct Settings {
  int overlap = 25;     // rows shared by neighbouring RMS windows
  int nonoverlap = 50;  // rows by which the RMS window advances
  int rectime = 5;      // seconds; preset of the recording-time field
  double percentage_for_training = 0.8;
  std::string classifier;  // kept for the record; nothing reads it
  // The EV3 brick's Bluetooth address, used when the "EV3 MAC" field is left empty.
  // 00:16:53 is the prefix the bricks ship with.
  std::string ev3_mac = "00:16:53:00:00:01";
};

}  // namespace vemora
