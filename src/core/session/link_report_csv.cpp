/*
 * Writes one eight-field row per stream, converting the unsigned counters to the signed type that
 * whole_number takes and leaving durations as doubles.
 */
#include "core/session/link_report_csv.h"

namespace vemora {
namespace {

const char* stream_name(StreamLink::Kind kind) {
  switch (kind) {
    case StreamLink::Kind::recording:
      return "recording";
    case StreamLink::Kind::testing:
      return "testing";
    case StreamLink::Kind::motion_test:
      return "motion_test";
  }
  // Reached when the value matches no enumerator. The switch has no default, which lets a compiler
  // warn about a kind added without a case.
  return "testing";
}

// The counts are far below 2^63: a frame is 208 bytes.
long long count(std::uint64_t value) { return static_cast<long long>(value); }

}  // namespace

void write_link_report(CsvWriter& csv, const std::vector<StreamLink>& streams) {
  csv.header({"stream", "gesture", "frames", "bytes_dropped", "stalls", "longest_stall_s",
              "outages", "longest_outage_s"});
  for (const StreamLink& stream : streams) {
    csv.field(stream_name(stream.kind));
    // An empty gesture still takes up its column, which keeps the figures after it under their
    // names.
    csv.field(stream.gesture);
    csv.whole_number(count(stream.figures.frames));
    csv.whole_number(count(stream.figures.bytes_dropped));
    csv.whole_number(count(stream.figures.stalls));
    csv.number(stream.figures.longest_stall_seconds);
    csv.whole_number(count(stream.figures.outages));
    csv.number(stream.figures.longest_outage_seconds);
    csv.end_row();
  }
}

}  // namespace vemora
