#pragma once
// A brick's Bluetooth device address: exactly six two-digit hexadecimal octets separated
// by colons, e.g. "00:16:53:4A:1B:2C" (either case). Everything else is refused before any
// link is tried, so operator input never reaches the Bluetooth layer unchecked.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemora::ev3 {

struct Ev3Address {
  // In written order: octets[0] is the first pair of the text.
  std::array<std::uint8_t, 6> octets{};

  // Upper case, colon-separated: "00:16:53:4A:1B:2C".
  std::string to_string() const;

  bool operator==(const Ev3Address&) const = default;
};

// The address, or nothing when `text` is not exactly in that form (no blanks, signs or
// other separators around or inside it).
std::optional<Ev3Address> parse_ev3_address(std::string_view text);

bool is_valid_ev3_address(std::string_view text);

}  // namespace vemora::ev3
