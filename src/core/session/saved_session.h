#pragma once
// Opening a saved session: the raw files of one save, found from any one of them, read
// whole or not at all.
//
// File names are untrusted: only names of the form <stamp>raw_<gesture>.csv count, only
// in the directory of the file the operator picked, only with that file's stamp
// (session_file_names.h), and only regular files (no links, folders or devices). The
// gesture name is the part of the file name between "raw_" and ".csv", byte for byte as
// Save Session made it from the gesture's name.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/ordered_map.h"
#include "core/session/session_read_error.h"

namespace vemora {

// The parts of a raw file's name.
struct RawFileName {
  std::string stamp;    // "YYYY_MM_DD_hhmm_"
  std::string gesture;  // may be empty: a picture named ".png" gives a gesture of no name
};

// Nothing when `file_name` (a name, not a path) is not a raw file's name.
std::optional<RawFileName> parse_raw_file_name(std::string_view file_name);

// The raw files of the picked file's save: gesture and path, ordered by gesture name.
// Throws SessionReadError when the picked file is no raw file or is missing, or the
// directory cannot be listed.
struct SessionFiles {
  std::string stamp;
  std::vector<std::pair<std::string, std::filesystem::path>> gestures;
};
SessionFiles find_session_files(const std::filesystem::path& picked);

// A whole saved session, read.
struct SavedSession {
  std::string stamp;
  // Gesture -> rows, in the order in which the gestures were first recorded: by the time
  // stamp `t` of each file's first row. Files without rows, which carry no time, come
  // last, by name.
  OrderedMap<SampleRows> raw;
  std::size_t row_count = 0;
};

// Reads every raw file of the picked file's save (raw_csv_reader.h). Throws
// SessionReadError naming the first file, line and fault that stops it; nothing is kept
// then.
SavedSession read_saved_session(const std::filesystem::path& picked);

// "Opened session 2026_12_16_1030_: 4 gestures, 48,200 rows".
std::string opened_session_line(const SavedSession& session);

}  // namespace vemora
