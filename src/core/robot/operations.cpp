/*
 * Builds the three output operations as an opcode followed by its encoded parameters, and splits
 * such bytes back into operations. No length is stored, so the parser relies on a fixed parameter
 * count per opcode to find where the next one starts.
 */
#include "core/robot/operations.h"

#include "core/robot/lcx.h"

namespace vemora::ev3 {
namespace {

Bytes operation(std::uint8_t opcode, std::initializer_list<std::int32_t> parameters) {
  Bytes out{opcode};
  for (const std::int32_t parameter : parameters) {
    append_lcx(out, parameter);
  }
  return out;
}

// These counts have to match what the builders below write, or the parser would take a parameter
// for an opcode.
std::optional<std::size_t> parameter_count(std::uint8_t opcode) {
  switch (opcode) {
    case opOutput_Stop:
      return 3;
    case opOutput_Speed:
      return 3;
    case opOutput_Start:
      return 2;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Layer 0, port 1 and speed 50 give A5 00 01 81 32, as 50 no longer fits the short form.
Bytes output_speed(std::int32_t layer, std::int32_t ports, std::int32_t speed) {
  return operation(opOutput_Speed, {layer, ports, speed});
}

Bytes output_start(std::int32_t layer, std::int32_t ports) {
  return operation(opOutput_Start, {layer, ports});
}

Bytes output_stop(std::int32_t layer, std::int32_t ports, Brake brake) {
  return operation(opOutput_Stop, {layer, ports, static_cast<std::int32_t>(brake)});
}

std::optional<std::vector<Operation>> parse_operations(std::span<const std::uint8_t> operations) {
  // Empty input gives an empty list, not nullopt.
  std::vector<Operation> parsed;
  std::size_t at = 0;
  while (at < operations.size()) {
    Operation each{operations[at], {}};
    const auto count = parameter_count(each.opcode);
    if (!count) {
      return std::nullopt;
    }
    ++at;
    for (std::size_t i = 0; i < *count; ++i) {
      const auto parameter = read_lcx(operations, at);
      if (!parameter) {
        // One bad parameter discards the operations already parsed as well.
        return std::nullopt;
      }
      each.parameters.push_back(*parameter);
    }
    parsed.push_back(std::move(each));
  }
  return parsed;
}

}  // namespace vemora::ev3
