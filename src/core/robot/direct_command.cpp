/*
 * Builds and takes apart direct command messages, with both directions sharing the little-endian
 * 16-bit layout. A receiver can call announced_size on the first bytes to learn how long the
 * message is, then hand the whole of it to parse_direct_command.
 */
#include "core/robot/direct_command.h"

#include <stdexcept>

namespace vemora::ev3 {
namespace {

void append_u16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The caller must make sure that at + 1 lies inside `bytes`; nothing is checked here.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

Bytes frame_direct_command(std::uint16_t counter, std::span<const std::uint8_t> operations,
                           CommandType type) {
  // This has to precede the framing, since append_u16 keeps just the low 16 bits and a larger size
  // would be cut without notice.
  if (operations.size() > max_operations_size) {
    throw std::length_error("EV3 direct command longer than a message can hold");
  }
  Bytes message;
  message.reserve(header_size + operations.size());
  // The size leaves out its own two bytes: 3 operation bytes give 5 + 3 = 8, written as 08 00.
  append_u16(message, header_size - 2 + operations.size());
  append_u16(message, counter);
  message.push_back(static_cast<std::uint8_t>(type));
  message.push_back(0);  // no global variables
  message.push_back(0);  // no local variables
  message.insert(message.end(), operations.begin(), operations.end());
  return message;
}

std::optional<std::size_t> announced_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) {
    return std::nullopt;
  }
  return read_u16(bytes, 0);
}

std::optional<DirectCommand> parse_direct_command(std::span<const std::uint8_t> message) {
  const auto size = announced_size(message);
  // An announced size of 0 in a two-byte message passes the match, so the header test is still
  // needed before bytes 2 to 6 are read.
  if (!size || message.size() != 2 + *size || message.size() < header_size) {
    return std::nullopt;
  }
  const std::uint8_t type = message[4];
  if (type != static_cast<std::uint8_t>(CommandType::with_reply) &&
      type != static_cast<std::uint8_t>(CommandType::without_reply)) {
    return std::nullopt;
  }
  DirectCommand command;
  command.counter = read_u16(message, 2);
  command.type = type;
  // Bytes 0x04, 0x09 give 4 + 256 = 260 global bytes and 9 >> 2 = 2 local ones.
  command.global_bytes = message[5] | ((message[6] & 0x03) << 8);
  command.local_bytes = message[6] >> 2;
  command.operations.assign(message.begin() + header_size, message.end());
  return command;
}

}  // namespace vemora::ev3
