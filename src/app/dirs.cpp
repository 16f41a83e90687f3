/*
 * Holds the picture paths in one function-local static; use_resource_paths assigns into it, so
 * references handed out earlier, such as DIRS, see the new paths.
 */
#include "dirs.h"

#include <utility>

namespace vemora {
namespace {

ResourcePaths& current_paths() {
  static ResourcePaths paths{
      {"./hand_pic"},
      "./icons/logo_icon.png",
      "./icons/Logosheet_vemora_logo_only_white.png",
  };
  return paths;
}

}  // namespace

const ResourcePaths& resource_paths() { return current_paths(); }

void use_resource_paths(ResourcePaths paths) { current_paths() = std::move(paths); }

}  // namespace vemora
