#pragma once
// File names and our UTF-8 text. On Windows a std::string given to std::filesystem::path is
// read in the system's ANSI code page, and path::string() narrows to it (throwing for what it
// cannot hold), so a gesture named "ñandú" would name another file. Going through char8_t
// keeps every name exact on both platforms.
#include <filesystem>
#include <string>
#include <string_view>

namespace vemora {

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace vemora
