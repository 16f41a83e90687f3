#pragma once
// The EV3 output operations this program uses, each an opcode followed by its
// parameters as local constants (LCX), and their decoding for the fake brick.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/robot/bytes.h"

namespace vemora::ev3 {

// Opcodes.
inline constexpr std::uint8_t opOutput_Stop = 0xA3;   // layer, ports, brake
inline constexpr std::uint8_t opOutput_Speed = 0xA5;  // layer, ports, speed
inline constexpr std::uint8_t opOutput_Start = 0xA6;  // layer, ports

// Output port selections; several ports are selected by their sum.
inline constexpr std::uint8_t PORT_A = 0x01;
inline constexpr std::uint8_t PORT_B = 0x02;
inline constexpr std::uint8_t PORT_C = 0x04;
inline constexpr std::uint8_t PORT_D = 0x08;

// The layer of a single brick (not daisy-chained).
inline constexpr std::int32_t layer_0 = 0;

enum class Brake : std::uint8_t { coast = 0, brake = 1 };

Bytes output_speed(std::int32_t layer, std::int32_t ports, std::int32_t speed);
Bytes output_start(std::int32_t layer, std::int32_t ports);
Bytes output_stop(std::int32_t layer, std::int32_t ports, Brake brake);

// One decoded operation.
struct Operation {
  std::uint8_t opcode = 0;
  std::vector<std::int32_t> parameters;

  bool operator==(const Operation&) const = default;
};

// Splits the operations of a command. Gives nothing for an opcode other than the three
// above, a parameter that is not a local constant, or operations cut short.
std::optional<std::vector<Operation>> parse_operations(std::span<const std::uint8_t> operations);

}  // namespace vemora::ev3
