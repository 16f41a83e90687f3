#pragma once
// The indicator frames show where a session stands through a one-rule style sheet. The
// texts are the window's own and are compared as they stand, so keep them exact.
namespace vemora::indicator {

inline constexpr const char* grey = "background-color: rgb(160, 160, 160);";    // not tried
inline constexpr const char* yellow = "background-color: rgb(255, 255, 0);";    // under way
inline constexpr const char* green = "background-color: rgb(0, 255, 0);";       // done
inline constexpr const char* red = "background-color: rgb(255, 0, 0);";         // failed
inline constexpr const char* dark_grey = "background-color: rgb(50, 50, 50);";  // reset

}  // namespace vemora::indicator
