#pragma once
// Testing the Windows program under wine against the armband simulator: wine maps a Linux
// pseudo-terminal as a COM port but cannot set 250000 baud on it (it reads back 38400), so
// the port would be refused although a pseudo-terminal carries bytes at any "speed". With
// the switch set, and only under wine, the read-back speed is accepted and the port used.
// On Windows itself the switch does nothing: a real port at the wrong speed reads garbage.
#include <string>
#include <string_view>

namespace vemora::wine_line_speed {

inline constexpr const char* switch_variable = "VEMORA_WINE_ACCEPT_LINE_SPEED";

// Whether a port that read back another speed than it was given may still be used: only
// under wine and only when the switch's value is "1" (`switch_value` null when unset).
bool accepted(bool under_wine, const char* switch_value) noexcept;

// The console line that says the switch is in effect for `port`.
std::string notice(std::string_view port, int asked, int read_back);

}  // namespace vemora::wine_line_speed
