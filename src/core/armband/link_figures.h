#pragma once
// What the link did during one stream (one gesture's recording, one live test): how many
// whole frames it handed out, how many bytes re-alignment dropped, and how long the
// armband went quiet. A user tells a clean recording from a damaged one by these.
#include <cstdint>
#include <string>

namespace vemora {

// A silence the stream ends in is taken for the link gone once it has lasted this long
// (four read time-outs); shorter, it may be a stall that the stream's end cut short.
inline constexpr double outage_silence_seconds = 2.0;

struct LinkFigures {
  std::uint64_t frames = 0;         // whole frames handed out as rows
  std::uint64_t bytes_dropped = 0;  // bytes dropped to find the frame boundaries again
  // Silences longer than a read time-out after which the stream went on, or which the
  // stream ended in before they lasted `outage_silence_seconds`.
  std::uint64_t stalls = 0;
  double longest_stall_seconds = 0.0;
  // Stretches in which the link failed (reads that raised a port error), and silences
  // that the stream ended in after they had lasted `outage_silence_seconds`.
  std::uint64_t outages = 0;
  double longest_outage_seconds = 0.0;

  bool operator==(const LinkFigures&) const = default;
};

// One console line: "Link: 1,441 frames, 0 bytes dropped, 1 stall (0.7 s), no outage."
// Counts carry thousands separators; durations are in seconds with one decimal; with
// more than one stall or outage the longest is given ("3 stalls (longest 1.2 s)").
std::string link_line(const LinkFigures& figures);

// A count with a comma between groups of three digits: 1441 -> "1,441".
std::string grouped_count(std::uint64_t count);

}  // namespace vemora
