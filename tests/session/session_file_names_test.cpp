#include "core/session/session_file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "session_test_files.h"

namespace vemora {
namespace {

using testing::local_time;

TEST(SessionStamp, IsLocalDateHourAndMinute) {
  EXPECT_EQ(session_stamp(local_time(2024, 3, 5, 9, 7, 59)), "2024_03_05_0907_");
  EXPECT_EQ(session_stamp(local_time(2023, 12, 31, 23, 59, 0)), "2023_12_31_2359_");
  EXPECT_EQ(session_stamp(local_time(2024, 1, 1, 0, 0, 1)), "2024_01_01_0000_");
}

TEST(SessionFileNames, PutTheStampWhereEachFileWantsIt) {
  const std::string stamp = "2024_03_05_0907_";
  EXPECT_EQ(raw_file_name(stamp, "fist"), "2024_03_05_0907_raw_fist.csv");
  EXPECT_EQ(rms_file_name(stamp, "open hand"), "2024_03_05_0907_rms_open hand.csv");
  EXPECT_EQ(svm_input_file_name(stamp), "2024_03_05_0907_svm_input.csv");
  EXPECT_EQ(model_file_name(stamp), "trained_svm_model_2024_03_05_0907_.sav");
  EXPECT_EQ(testing_file_name(stamp), "2024_03_05_0907_testing.csv");
  EXPECT_EQ(link_report_file_name(stamp), "2024_03_05_0907_link_report.csv");
  EXPECT_EQ(save_folder_name(stamp, 2), "2024_03_05_0907_save_2");
}

// What makes a save move into a folder of its own: any name of this minute's save.
TEST(SessionFileNames, NamesThatCarryAStamp) {
  const std::string stamp = "2024_03_05_0907_";
  const struct {
    const char* name;
    bool carries;
  } cases[] = {
      {"2024_03_05_0907_raw_fist.csv", true},
      {"2024_03_05_0907_save_2", true},
      {"trained_svm_model_2024_03_05_0907_.sav", true},
      {".2024_03_05_0907_testing.csv.tmp-a1B2c3", true},
      {".trained_svm_model_2024_03_05_0907_.sav.tmp-a1B2c3", true},
      {"2024_03_05_0906_raw_fist.csv", false},
      {"trained_svm_model_2024_03_05_0906_.sav", false},
      {"notes 2024_03_05_0907_.txt", false},
      {"icons", false},
  };
  for (const auto& c : cases) EXPECT_EQ(carries_stamp(c.name, stamp), c.carries) << c.name;
}

TEST(SessionFileNames, GestureNamesThatWouldLeaveTheDirectory) {
#if defined(_WIN32)
  constexpr bool windows = true;
#else
  constexpr bool windows = false;
#endif
  const struct {
    std::string gesture;
    bool fits;
  } cases[] = {
      {"fist", true},
      {"open hand", true},
      {".", true},
      {"..", true},
      {"", true},
      {"a\\b", !windows},
      {"C:x", !windows},
      {"a:stream", !windows},
      {"a/b", false},
      {"../x", false},
      {"/etc/x", false},
      {std::string("a\0b", 3), false},
      // What Windows refuses in any file name; a Linux picture name may hold them.
      {"what?", !windows},
      {"a*", !windows},
      {"a<b>", !windows},
      {"a|b", !windows},
      {"say \"hi\"", !windows},
      {"tab\tname", !windows},
      {"line\nbreak", !windows},
      // Windows reserves these only as a whole name (before the extension) or at its
      // end; a gesture stands inside "<stamp>raw_<gesture>.csv", so they fit.
      {"CON", true},
      {"com1", true},
      {"fist.", true},
      {"fist ", true},
      {"ñandú 手", true},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(fits_in_file_name(each.gesture), each.fits) << each.gesture;
  }
}

}  // namespace
}  // namespace vemora
