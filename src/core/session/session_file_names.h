#pragma once
// The names of the session files. Each name carries the local time at which its save
// began, "%Y_%m_%d_%H%M_" (e.g. 2024_03_05_0907_): one stamp for all files of a save, so
// that they are found together.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vemora {

// Where the time for a stamp comes from; tests fix it.
using SessionClock = std::function<std::chrono::system_clock::time_point()>;

std::string session_stamp(std::chrono::system_clock::time_point when);

std::string raw_file_name(std::string_view stamp, std::string_view gesture);
std::string rms_file_name(std::string_view stamp, std::string_view gesture);
std::string svm_input_file_name(std::string_view stamp);
std::string model_file_name(std::string_view stamp);
std::string testing_file_name(std::string_view stamp);
std::string model_report_file_name(std::string_view stamp);
std::string link_report_file_name(std::string_view stamp);
std::string control_log_file_name(std::string_view stamp);
std::string motion_test_file_name(std::string_view stamp);

// The folder that takes a save whose stamp is already carried by files of the directory
// (an earlier save in the same minute), numbered from 2: "2024_03_05_0907_save_2". The
// files inside keep their usual names.
std::string save_folder_name(std::string_view stamp, int number);

// Whether a directory entry's name carries `stamp` as a save's files and folders do: at
// its start, or after the model file's "trained_svm_model_"; a hidden temporary file of a
// save under way (".NAME.tmp-XXXXXX") counts as its NAME.
bool carries_stamp(std::string_view name, std::string_view stamp);

// Whether a gesture name can stand inside a file name without leading it into another
// directory or cutting it short: no path separator and no NUL. On Windows none of the
// characters that Windows refuses in a file name either: < > : " / \ | ? * and the
// control characters (a colon would name a drive or a stream). A gesture name comes from a
// picture's file name, which cannot hold these on its own platform, but recordings made
// elsewhere (a picture "what?.png" on Linux) can bring one in. Reserved device names
// (CON, COM1) and a trailing dot or space need no check: the gesture never ends a name.
bool fits_in_file_name(std::string_view gesture);

// Why fits_in_file_name refused a gesture name, for the console line.
std::string_view unfit_gesture_name_reason();

}  // namespace vemora
