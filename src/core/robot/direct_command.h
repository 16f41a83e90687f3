#pragma once
// Framing of one EV3 direct command:
//   2 bytes  size, little-endian, counting the bytes after these two
//   2 bytes  message counter, little-endian
//   1 byte   command type (0x00 with reply, 0x80 without)
//   2 bytes  variable reservation: global count low 8 bits; then its top 2 bits and the
//            local count shifted left by 2 (always 0, 0 here: no variables are used)
//   ...      the operations
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/robot/bytes.h"

namespace vemora::ev3 {

enum class CommandType : std::uint8_t { with_reply = 0x00, without_reply = 0x80 };

// Bytes before the operations, and the most operation bytes a 16-bit size can count.
inline constexpr std::size_t header_size = 7;
inline constexpr std::size_t max_operations_size = 0xFFFF - (header_size - 2);

// One whole message. Throws std::length_error when the operations do not fit.
Bytes frame_direct_command(std::uint16_t counter, std::span<const std::uint8_t> operations,
                           CommandType type = CommandType::without_reply);

// A message taken apart again (the fake brick's view).
struct DirectCommand {
  std::uint16_t counter = 0;
  std::uint8_t type = 0;
  int global_bytes = 0;
  int local_bytes = 0;
  Bytes operations;
};

// The size a message announces in its first two bytes, when they have arrived.
std::optional<std::size_t> announced_size(std::span<const std::uint8_t> bytes);

// Parses exactly one whole message. Gives nothing when the size does not match the
// bytes, the message is shorter than its header, or the type is not a direct command.
std::optional<DirectCommand> parse_direct_command(std::span<const std::uint8_t> message);

}  // namespace vemora::ev3
