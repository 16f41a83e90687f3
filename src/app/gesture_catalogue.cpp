#include "gesture_catalogue.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/utf8_path.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view picture_suffix = ".png";

bool is_picture_name(const std::string& name) { return name.ends_with(picture_suffix); }

// A folder reached through a link is left alone, as is anything that cannot be read.
bool is_real_folder(const fs::directory_entry& entry) {
  std::error_code error;
  if (entry.is_symlink(error)) return false;
  return entry.is_directory(error);
}

void scan_folder(const fs::path& folder, const std::string& folder_text,
                 GestureCatalogue& catalogue) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;

  std::vector<fs::directory_entry> subfolders;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    // UTF-8, not the narrowing path::string(): on Windows that throws for a picture
    // named in letters outside the ANSI code page, and the scan runs in the window's
    // construction.
    const std::string name = utf8_of(entry.path().filename());
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      if (is_real_folder(entry)) subfolders.push_back(entry);
      continue;
    }
    if (is_picture_name(name)) {
      catalogue[name.substr(0, name.size() - picture_suffix.size())] = {folder_text + "/" + name};
    }
  }
  // A listing that breaks off keeps what it found so far.

  for (const fs::directory_entry& subfolder : subfolders) {
    scan_folder(subfolder.path(), folder_text + "/" + utf8_of(subfolder.path().filename()),
                catalogue);
  }
}

}  // namespace

GestureCatalogue scan_gesture_catalogue(const std::string& folder) {
  GestureCatalogue catalogue;
  scan_folder(path_from_utf8(folder), folder, catalogue);
  return catalogue;
}

GestureCatalogue scan_gesture_catalogue(const std::vector<std::string>& folders) {
  GestureCatalogue catalogue;
  for (const std::string& folder : folders) scan_folder(path_from_utf8(folder), folder, catalogue);
  return catalogue;
}

QString picture_of(const GestureCatalogue& gestures, const std::string& name) {
  const std::vector<std::string>* paths = gestures.find(name);
  if (paths == nullptr || paths->empty()) return {};
  return QString::fromStdString(paths->front());
}

}  // namespace vemora
