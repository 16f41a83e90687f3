/*
 * Copies text unit by unit between char and char8_t; std::filesystem does any transcoding.
 */
#include "core/utf8_path.h"

namespace vemora {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  // Only the element type changes: "ñ" stays C3 B1.
  return std::string(text.begin(), text.end());
}

}  // namespace vemora
