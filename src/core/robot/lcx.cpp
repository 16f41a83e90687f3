/*
 * Turns 32-bit integers into local constants of one, two, three or five bytes and back. Writing
 * picks the first range that holds the value, and the lead byte then tells the reader how many
 * bytes follow. Both directions move the payload as unsigned bits, low byte first, and the reader
 * restores the sign from the width it found.
 */
#include "core/robot/lcx.h"

namespace vemora::ev3 {
namespace {

constexpr std::uint8_t lc1_lead = 0x81;
constexpr std::uint8_t lc2_lead = 0x82;
constexpr std::uint8_t lc4_lead = 0x83;
// A short-form byte has bit 7 clear; bit 6 set would make it a variable, not a constant.
constexpr std::uint8_t long_form_bit = 0x80;
constexpr std::uint8_t variable_bit = 0x40;
constexpr std::uint8_t short_value_mask = 0x3F;
// The sign of the six-bit short form, whose range is therefore -32..31.
constexpr std::uint8_t short_sign_bit = 0x20;

void append_little_endian(Bytes& out, std::uint32_t bits, int byte_count) {
  for (int i = 0; i < byte_count; ++i) {
    // The cast keeps the low eight bits of each shift: 300 is 0x012C and goes out as 2C 01.
    out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

std::uint32_t read_little_endian(std::span<const std::uint8_t> bytes, std::size_t from,
                                 int byte_count) {
  std::uint32_t bits = 0;
  for (int i = 0; i < byte_count; ++i) {
    // Widened to 32 unsigned bits before the shift; a plain byte would be promoted to int, and a
    // shift by 24 could reach its sign bit.
    bits |= static_cast<std::uint32_t>(bytes[from + i]) << (8 * i);
  }
  return bits;
}

// The bytes after the lead byte of a long-form constant; nothing for any other lead.
std::optional<int> long_constant_length(std::uint8_t lead) {
  switch (lead) {
    case lc1_lead:
      return 1;
    case lc2_lead:
      return 2;
    case lc4_lead:
      return 4;
    default:
      return std::nullopt;
  }
}

}  // namespace

void append_lcx(Bytes& out, std::int32_t value) {
  // The conversion keeps the two's complement pattern, so negative values can be masked and
  // shifted: -5 masked to six bits is 0x3B.
  const auto bits = static_cast<std::uint32_t>(value);
  if (value >= -32 && value <= 31) {
    out.push_back(static_cast<std::uint8_t>(bits & short_value_mask));
  } else if (value >= -128 && value <= 127) {
    out.push_back(lc1_lead);
    append_little_endian(out, bits, 1);
  } else if (value >= -32768 && value <= 32767) {
    out.push_back(lc2_lead);
    append_little_endian(out, bits, 2);
  } else {
    out.push_back(lc4_lead);
    append_little_endian(out, bits, 4);
  }
}

Bytes LCX(std::int32_t value) {
  Bytes out;
  append_lcx(out, value);
  return out;
}

std::optional<std::int32_t> read_lcx(std::span<const std::uint8_t> bytes, std::size_t& at) {
  if (at >= bytes.size()) {
    return std::nullopt;
  }
  const std::uint8_t lead = bytes[at];
  if ((lead & long_form_bit) == 0) {
    if ((lead & variable_bit) != 0) {
      return std::nullopt;
    }
    const int six_bits = lead & short_value_mask;
    ++at;
    // Six bits with the sign bit set stand for the value minus 64: 0x3B is 59, giving -5.
    return (lead & short_sign_bit) != 0 ? six_bits - 64 : six_bits;
  }
  const auto length = long_constant_length(lead);
  if (!length) {
    return std::nullopt;
  }
  const int byte_count = *length;
  // The subtraction cannot wrap, since `at` was found to be below the size.
  if (bytes.size() - at - 1 < static_cast<std::size_t>(byte_count)) {
    return std::nullopt;
  }
  const std::uint32_t bits = read_little_endian(bytes, at + 1, byte_count);
  // Moved only after the length check, so a constant cut short leaves the caller's position alone.
  at += 1 + byte_count;
  switch (byte_count) {
    case 1:
      // Narrowing to the stored width brings the sign back: 81 9C holds 156, which becomes -100.
      return static_cast<std::int8_t>(bits);
    case 2:
      return static_cast<std::int16_t>(bits);
    default:
      return static_cast<std::int32_t>(bits);
  }
}

}  // namespace vemora::ev3
