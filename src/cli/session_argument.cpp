/*
 * Turns SESSION arguments into loaded sessions. An argument is first resolved to one raw file: a
 * stamp is searched for in its folder, and any other path passes through unchanged. That one file
 * is enough for read_saved_session to read the whole save. load_sessions does this for each
 * argument in turn and keeps their order, on which callers that pool sessions or take the first
 * one rely.
 */
#include "cli/session_argument.h"

#include <fmt/format.h>

#include <cctype>
#include <ostream>
#include <system_error>

#include "cli/command.h"
#include "core/utf8_path.h"

namespace vemora::cli {

// Checks the form only, digit or underscore by position, not the ranges: "2026_99_99_9999_"
// passes.
bool is_session_stamp(std::string_view text) {
  constexpr std::string_view form = "dddd_dd_dd_dddd_";
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    // isdigit needs a value in the range of unsigned char; a plain char of a UTF-8 name may be
    // negative.
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (form[i] == 'd' ? !digit : text[i] != '_') return false;
  }
  return true;
}

namespace {

// The folder is listed in no fixed order, so which raw file of the stamp comes back is open.
std::filesystem::path first_raw_file_of(const std::filesystem::path& folder,
                                        const std::string& stamp) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    throw WorkError(
        fmt::format("{}: cannot list the folder ({})", utf8_of(folder), error.message()));
  }
  for (const auto& entry : entries) {
    const auto name = parse_raw_file_name(utf8_of(entry.path().filename()));
    if (name && name->stamp == stamp) return entry.path();
  }
  throw WorkError(
      fmt::format("{}: no raw file of the session {} in the folder", utf8_of(folder), stamp));
}

}  // namespace

std::filesystem::path session_raw_file(const std::string& argument) {
  const std::filesystem::path path = path_from_utf8(argument);
  const std::string name = utf8_of(path.filename());
  std::error_code error;
  // Something that really exists under a stamp's name is taken as a path, not as a stamp.
  if (is_session_stamp(name) && !std::filesystem::exists(path, error)) {
    return first_raw_file_of(path.has_parent_path() ? path.parent_path() : ".", name);
  }
  return path;
}

std::vector<LoadedSession> load_sessions(std::span<const std::string> arguments,
                                         std::ostream& err) {
  if (arguments.empty()) throw UsageError("name at least one SESSION");
  std::vector<LoadedSession> sessions;
  for (const std::string& argument : arguments) {
    err << "Reading " << argument << "\n" << std::flush;
    LoadedSession loaded{argument, read_saved_session(session_raw_file(argument))};
    err << opened_session_line(loaded.session) << "\n" << std::flush;
    sessions.push_back(std::move(loaded));
  }
  return sessions;
}

std::vector<OrderedMap<SampleRows>> recordings_of(const std::vector<LoadedSession>& sessions) {
  std::vector<OrderedMap<SampleRows>> recordings;
  recordings.reserve(sessions.size());
  for (const LoadedSession& loaded : sessions) recordings.push_back(loaded.session.raw);
  return recordings;
}

}  // namespace vemora::cli
