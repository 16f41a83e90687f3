/*
 * Formats lists, class mappings, raw bytes and numbers as console text. Each function builds a new
 * string from its argument alone and puts separators only between entries, so empty input leaves
 * just the enclosing marks. Only byte_string escapes what it is given; names in lists and mappings
 * go in unchanged.
 */
#include "core/text.h"

#include <fmt/format.h>

namespace vemora::text {

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '\'';
    out += items[i];
    out += '\'';
  }
  out += ']';
  return out;
}

std::string class_mapping(const std::map<int, std::string>& mapping) {
  std::string out = "{";
  bool first = true;
  for (const auto& [number, name] : mapping) {
    if (!first) out += ", ";
    first = false;
    out += fmt::format("{}: '{}'", number, name);
  }
  out += '}';
  return out;
}

std::string byte_string(std::string_view bytes) {
  // Single quotes enclose the bytes unless they hold a single quote and no double quote.
  const bool use_double = bytes.find('\'') != std::string_view::npos &&
                          bytes.find('"') == std::string_view::npos;
  const char quote = use_double ? '"' : '\'';
  std::string out = "b";
  out += quote;
  for (const char c : bytes) {
    // Unsigned, so that the byte 0xff is written as \xff and not as a negative number.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == static_cast<unsigned char>(quote)) {
      // Reached only when the bytes hold both kinds of quote: '" becomes b'\'"', with the double
      // quote left bare.
      out += '\\';
      out += quote;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
    } else {
      out += fmt::format("\\x{:02x}", byte);
    }
  }
  out += quote;
  return out;
}

std::string number_list(const std::vector<double>& values) {
  return fmt::format("[{}]", fmt::join(values, ", "));
}

}  // namespace vemora::text
