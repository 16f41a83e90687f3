#pragma once
// Integer parameters of EV3 operations as local constants (LCX), always in the shortest
// form that holds the value:
//   -32..31          one byte, value & 0x3F                       (LC0)
//   -128..127        0x81, one signed byte                         (LC1)
//   -32768..32767    0x82, two bytes little-endian                 (LC2)
//   any other int32  0x83, four bytes little-endian                (LC4)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/robot/bytes.h"

namespace vemora::ev3 {

// Appends `value` to `out` as a local constant.
void append_lcx(Bytes& out, std::int32_t value);

// `value` as a local constant on its own.
Bytes LCX(std::int32_t value);

// Reads the local constant that starts at `at` and moves `at` past it. Any other
// parameter form (local or global variables, strings) or a constant cut short gives
// nothing and leaves `at` as it was. Accepts longer forms than needed, as the brick does.
std::optional<std::int32_t> read_lcx(std::span<const std::uint8_t> bytes, std::size_t& at);

}  // namespace vemora::ev3
