#pragma once
// Where the program finds its pictures. Until start-up chooses otherwise (file_locations.h)
// these are fixed paths relative to the working directory. They are chosen once, before
// any window exists, and only read afterwards. Every load resolves them anew, so a
// missing file only gives an empty picture.
#include <QString>
#include <string>
#include <vector>

namespace vemora {

struct ResourcePaths {
  // The folders of gesture pictures, scanned in this order: a picture found in a later
  // folder replaces one of the same name from an earlier one.
  std::vector<std::string> tasks;
  QString logo;        // the main window's icon and the About dialog's logo
  QString logo_white;  // the tray icon and the picture frame when no gesture shows
};

const ResourcePaths& resource_paths();
void use_resource_paths(ResourcePaths paths);

inline const ResourcePaths& DIRS = resource_paths();

}  // namespace vemora
