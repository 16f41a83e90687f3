#pragma once
// The recording time is typed by the operator into the recording-time field: a whole
// number of seconds, written like an integer literal of the console tools operators know
// (an optional sign, decimal digits, blanks around it allowed), within the range below.
#include <optional>
#include <string>
#include <string_view>

namespace vemora {

// The range of a recording time. Below one second a gesture records nothing: the armband
// would be started and stopped for an empty entry. Above five minutes a take is no longer
// one held gesture (a forearm held that long tires, and the force pattern drifts with it),
// while its rows cost memory in proportion (at the link's top pace of about 120 frames a
// second, 2,400 rows or 403 kB a second: 121 MB for 300 s) and its training time grows
// faster still. A gesture wanted longer is recorded again: a later take appends its rows.
inline constexpr int shortest_recording_seconds = 1;
inline constexpr int longest_recording_seconds = 300;

// The whole number of seconds in `text`, or nothing when it is not one (empty, a
// fraction, letters, or beyond the range of int). Says nothing of the range above.
std::optional<int> parse_recording_time(std::string_view text);

// The recording time in `text` when it is a whole number of seconds within
// [shortest_recording_seconds, longest_recording_seconds], or nothing.
std::optional<int> recording_seconds(std::string_view text);

// The console line that refuses `text` as a recording time.
std::string refused_recording_time_line(std::string_view text);

}  // namespace vemora
