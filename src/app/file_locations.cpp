/*
 * Decides at start-up where pictures are read and sessions written, then puts that into effect.
 * settle_file_locations gathers the working, executable and documents folders,
 * decide_file_locations turns them into a FileLocations, and an empty `sessions` in it means that
 * the working directory stays. Otherwise the process moves into the sessions folder, and the
 * picture paths are set last.
 */
#include "file_locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <exception>
#include <system_error>

#include "core/console.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing or unreadable path count as no folder instead of
// throwing.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Paths as the pictures are loaded by: our UTF-8 text, joined with "/" so that the
// working directory's read "./hand_pic" exactly as they always have.
std::string joined(const fs::path& folder, std::string_view name) {
  return utf8_of(folder) + "/" + std::string(name);
}

fs::path path_of(const QString& text) { return path_from_utf8(text.toStdString()); }

}  // namespace

bool holds_resources(const fs::path& folder) {
  return is_folder(folder / "icons") && is_folder(folder / "hand_pic");
}

fs::path installed_resources_for(const fs::path& executable_folder) {
#ifdef _WIN32
  return executable_folder;
#else
  // An executable in /usr/bin gives /usr/share/vemora-quelto.
  return executable_folder.parent_path() / "share" / "vemora-quelto";
#endif
}

FileLocations decide_file_locations(const fs::path& working_directory,
                                    const fs::path& executable_folder, const fs::path& documents) {
  std::error_code error;
  const bool installation =
      fs::exists(working_directory / path_from_utf8(installation_marker), error);
  // The marker overrules the pictures: a program started inside its own installed folder goes on
  // to the sessions folder.
  if (holds_resources(working_directory) && !installation) return {".", {}};
  const fs::path installed = installed_resources_for(executable_folder);
  if (!holds_resources(installed)) return {".", {}};
  return {installed, documents / path_from_utf8(sessions_folder_name)};
}

ResourcePaths resource_paths_for(const FileLocations& locations) {
  ResourcePaths paths{
      {joined(locations.resources, "hand_pic")},
      QString::fromStdString(joined(locations.resources, "icons/logo_icon.png")),
      QString::fromStdString(
          joined(locations.resources, "icons/Logosheet_vemora_logo_only_white.png")),
  };
  // Last in the list, because a later folder's picture replaces an earlier one of the same name.
  if (!locations.sessions.empty()) paths.tasks.push_back(joined(locations.sessions, "hand_pic"));
  return paths;
}

bool enter_sessions_folder(const fs::path& sessions) {
  try {
    const std::string name = utf8_of(sessions);
    std::error_code error;
    // Makes the sessions folder too, as the parent of hand_pic. The result is false without an
    // error when the folder already exists, so `created` merely decides whether the creation is
    // announced.
    const bool created = fs::create_directories(sessions / "hand_pic", error);
    // Shares `error` with the creation, so the one check below covers both steps.
    if (!error) fs::current_path(sessions, error);
    if (error) {
      console::print("Cannot use the sessions folder {}: {}; sessions are saved in {} instead",
                     name, error.message(), utf8_of(fs::current_path()));
      return false;
    }
    if (created) console::print("Created the sessions folder {}", name);
    console::print(
        "Sessions are saved in {}; gesture pictures of your own go in its hand_pic folder", name);
    return true;
  } catch (const std::exception& error) {
    console::print("Cannot use the sessions folder: {}", error.what());
    return false;
  }
}

void settle_file_locations() {
  try {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    const FileLocations locations = decide_file_locations(
        fs::current_path(), path_of(QCoreApplication::applicationDirPath()), path_of(documents));
    // A failure here is not fatal: the picture paths are still set, and a hand_pic folder that is
    // missing adds no pictures to the scan.
    if (!locations.sessions.empty()) enter_sessions_folder(locations.sessions);
    use_resource_paths(resource_paths_for(locations));
  } catch (const std::exception& error) {
    // The working directory's pictures, as before; the program still starts.
    console::print("Cannot find the program's files: {}", error.what());
  }
}

}  // namespace vemora
