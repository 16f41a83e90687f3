/*
 * Converts between the colon-separated text of an address and its six octets. Parsing accepts
 * either case while to_string writes upper case, so text that is parsed and printed again comes
 * out in one uniform form.
 */
#include "core/robot/ev3_address.h"

#include <fmt/format.h>

namespace vemora::ev3 {
namespace {

constexpr std::size_t octet_count = 6;
constexpr std::size_t text_length = octet_count * 3 - 1;  // "XX:" x 5 + "XX"

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::string Ev3Address::to_string() const {
  return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", octets[0], octets[1], octets[2],
                     octets[3], octets[4], octets[5]);
}

std::optional<Ev3Address> parse_ev3_address(std::string_view text) {
  // With exactly 17 characters the highest index read below, 5 * 3 + 1 = 16, is in range, and
  // nothing can follow the last octet.
  if (text.size() != text_length) {
    return std::nullopt;
  }
  Ev3Address address;
  for (std::size_t i = 0; i < octet_count; ++i) {
    const std::size_t at = i * 3;
    if (i > 0 && text[at - 1] != ':') {
      return std::nullopt;
    }
    const auto high = hex_digit(text[at]);
    const auto low = hex_digit(text[at + 1]);
    if (!high || !low) {
      return std::nullopt;
    }
    // For "4A" this is 4 << 4 | 10, which is 0x4A.
    address.octets[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return address;
}

bool is_valid_ev3_address(std::string_view text) { return parse_ev3_address(text).has_value(); }

}  // namespace vemora::ev3
