#pragma once
// Where the program reads its pictures and writes its sessions.
//
// Started in a working directory that holds icons/ and hand_pic/ (scripts/run.sh and the
// Windows zip arrange one), the program reads and writes there, as it always has. An
// installed program is started from a menu, in a folder that means nothing, and must never
// write beside itself (/usr, Program Files): it reads the pictures installed with it and
// works in a sessions folder of the user's own, whose hand_pic/ may hold gesture pictures
// the user adds.
#include <filesystem>
#include <string>
#include <string_view>

#include "dirs.h"

namespace vemora {

// The per-user sessions folder, within the user's documents folder.
inline constexpr std::string_view sessions_folder_name = "Vemora Quelto";
// The file that marks an installation's resource folder (the package and the installer
// put it there). On Windows that folder is the executable's own, as it is in the zip: a
// program started there (from Explorer, say) must still not write into Program Files.
inline constexpr std::string_view installation_marker = "installation.txt";

struct FileLocations {
  std::filesystem::path resources;  // holds icons/ and hand_pic/; only read
  // The user's sessions folder, to work in; empty: stay in the working directory.
  std::filesystem::path sessions;
};

// Whether `folder` holds both icons/ and hand_pic/.
bool holds_resources(const std::filesystem::path& folder);

// Where the resources installed with the program lie, given its executable's folder:
// beside the executable on Windows, <prefix>/share/vemora-quelto for <prefix>/bin elsewhere.
std::filesystem::path installed_resources_for(const std::filesystem::path& executable_folder);

// The working directory when it holds the resources and is no installation ("." then, so
// every path reads as it always has); else the installed resources with a sessions folder
// in `documents`. A
// program found with neither (a build run outside scripts/run.sh) is no installed one:
// it stays in the working directory as well, and shows empty pictures.
FileLocations decide_file_locations(const std::filesystem::path& working_directory,
                                    const std::filesystem::path& executable_folder,
                                    const std::filesystem::path& documents);

// The picture paths for those locations: the user's hand_pic/ is scanned after the
// installed one, so a picture of their own replaces the one of the same name.
ResourcePaths resource_paths_for(const FileLocations& locations);

// Creates the sessions folder (with its hand_pic/) when missing and makes it the working
// directory. Says what happened in console lines; a folder that cannot be made leaves the
// working directory as it was. Never throws.
bool enter_sessions_folder(const std::filesystem::path& sessions);

// At start-up, with the application object made: decides, enters the sessions folder
// when there is one, and sets the picture paths.
void settle_file_locations();

}  // namespace vemora
