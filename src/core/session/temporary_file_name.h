#pragma once
// The naming shared by both platforms' safe file writers (atomic_file_*.cpp).
#include <filesystem>
#include <string>

namespace vemora::temporary_file {

// ".<name>.tmp-XXXXXX" beside `target`, the X's random letters and digits.
std::filesystem::path beside(const std::filesystem::path& target);

// The directory a target's name lives in ("." for a bare name).
std::filesystem::path directory_of(const std::filesystem::path& target);

// How often a taken temporary name is drawn anew before giving up.
inline constexpr int attempts = 100;

}  // namespace vemora::temporary_file
