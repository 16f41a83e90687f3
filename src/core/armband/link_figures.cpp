/*
 * Turns one stream's figures into a line of console text, choosing singular, plural or "no"
 * wording by count and grouping the digits of larger counts.
 */
#include "core/armband/link_figures.h"

#include <fmt/format.h>

namespace vemora {

namespace {

// "no stall", "1 stall (0.7 s)", "3 stalls (longest 1.2 s)".
std::string quiet_spells(std::uint64_t count, double longest_seconds, const char* noun) {
  if (count == 0) return fmt::format("no {}", noun);
  // A single spell is itself the longest, so its length needs no label.
  if (count == 1) return fmt::format("1 {} ({:.1f} s)", noun, longest_seconds);
  return fmt::format("{} {}s (longest {:.1f} s)", grouped_count(count), noun, longest_seconds);
}

std::string counted(std::uint64_t count, const char* singular, const char* plural) {
  return fmt::format("{} {}", grouped_count(count), count == 1 ? singular : plural);
}

}  // namespace

std::string grouped_count(std::uint64_t count) {
  std::string digits = fmt::format("{}", count);
  // Going from the right, an insertion never shifts the positions still to come: 1234567 becomes
  // 1234,567, then 1,234,567. Stopping at 3 spares 144 a leading comma.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string link_line(const LinkFigures& figures) {
  return fmt::format("Link: {}, {} dropped, {}, {}.", counted(figures.frames, "frame", "frames"),
                     counted(figures.bytes_dropped, "byte", "bytes"),
                     quiet_spells(figures.stalls, figures.longest_stall_seconds, "stall"),
                     quiet_spells(figures.outages, figures.longest_outage_seconds, "outage"));
}

}  // namespace vemora
