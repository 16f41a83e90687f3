/*
 * Builds the names of a save's files and folder, tests whether a directory entry carries a given
 * stamp, and screens gesture names. The stamp is made once by session_stamp and handed to the
 * builders, which put it first in each name except the model file's. The builders insert the
 * gesture as it is; fits_in_file_name is the separate test for it, and unfit_gesture_name_reason
 * words its refusal for the same platform. Nothing here keeps state or touches the disk.
 */
#include "core/session/session_file_names.h"

#include <ctime>
#include <string>

namespace vemora {

std::string session_stamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[64];
  // The returned length leaves out the NUL: 16 for a four-digit year, as in 2024_03_05_0907_.
  const std::size_t length = std::strftime(text, sizeof text, "%Y_%m_%d_%H%M_", &local);
  return std::string(text, length);
}

std::string raw_file_name(std::string_view stamp, std::string_view gesture) {
  return std::string(stamp) + "raw_" + std::string(gesture) + ".csv";
}

std::string rms_file_name(std::string_view stamp, std::string_view gesture) {
  return std::string(stamp) + "rms_" + std::string(gesture) + ".csv";
}

std::string svm_input_file_name(std::string_view stamp) {
  return std::string(stamp) + "svm_input" + ".csv";
}

std::string model_file_name(std::string_view stamp) {
  return "trained_svm_model_" + std::string(stamp) + ".sav";
}

std::string testing_file_name(std::string_view stamp) { return std::string(stamp) + "testing.csv"; }

std::string model_report_file_name(std::string_view stamp) {
  return std::string(stamp) + "model_report.csv";
}

std::string control_log_file_name(std::string_view stamp) {
  return std::string(stamp) + "live_decisions.csv";
}

std::string motion_test_file_name(std::string_view stamp) {
  return std::string(stamp) + "motion_test.csv";
}

std::string link_report_file_name(std::string_view stamp) {
  return std::string(stamp) + "link_report.csv";
}

std::string save_folder_name(std::string_view stamp, int number) {
  return std::string(stamp) + "save_" + std::to_string(number);
}

bool carries_stamp(std::string_view name, std::string_view stamp) {
  // The dot has to go first: .trained_svm_model_2024_03_05_0907_.sav.tmp-Ab12Cd then loses the
  // model prefix too and is compared from 2024 on.
  if (name.starts_with('.')) name.remove_prefix(1);
  // Must stay the same as the prefix in model_file_name, or model files are no longer recognised.
  constexpr std::string_view model_prefix = "trained_svm_model_";
  if (name.starts_with(model_prefix)) name.remove_prefix(model_prefix.size());
  return name.starts_with(stamp);
}

bool fits_in_file_name(std::string_view gesture) {
#if defined(_WIN32)
  // Both slashes separate directories, a colon names a drive or a stream, the wildcards
  // and redirection marks are refused by Windows, as are the control characters.
  constexpr std::string_view unsafe = "/\\:<>\"|?*";
  for (const char c : gesture) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || unsafe.find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
#else
  // The explicit length keeps the NUL in the set; read as a C string, the literal would end after
  // the slash.
  constexpr std::string_view unsafe("/\0", 2);
  return gesture.find_first_of(unsafe) == std::string_view::npos;
#endif
}

std::string_view unfit_gesture_name_reason() {
#if defined(_WIN32)
  return "the gesture name holds a character that a Windows file name cannot "
         "(< > : \" / \\ | ? * or a control character)";
#else
  return "the gesture name holds a path separator or a NUL, which a file name cannot";
#endif
}

}  // namespace vemora
