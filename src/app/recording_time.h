#pragma once
// The recording time is typed by the operator into the recording-time field: a whole
// number of seconds, written like an integer literal of the console tools operators know
// (an optional sign, decimal digits, blanks around it allowed).
#include <optional>
#include <string_view>

namespace vemora {

// The whole number of seconds in `text`, or nothing when it is not one (empty, a
// fraction, letters, or beyond the range of int). Zero and negative numbers are valid:
// they record no frames.
std::optional<int> parse_recording_time(std::string_view text);

}  // namespace vemora
