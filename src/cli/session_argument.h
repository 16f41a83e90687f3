#pragma once
// The SESSION argument of the subcommands: one save's raw files, named by any one of them
// ("rec/2026_12_16_1030_raw_closed.csv") or by their folder and stamp
// ("rec/2026_12_16_1030_"; a bare stamp means the current folder). The files are read by
// read_saved_session, which takes every raw file of that stamp in that folder and refuses
// the whole session, naming file, line and fault, when one of them does not read.
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/saved_session.h"

namespace vemora::cli {

// Whether `text` is a save's stamp, "YYYY_MM_DD_hhmm_" as session_stamp makes it.
bool is_session_stamp(std::string_view text);

// A raw file of the session the argument names. A stamp whose folder holds no raw file of
// it throws WorkError; a path that is neither is passed on, for read_saved_session to say
// what is wrong with it.
std::filesystem::path session_raw_file(const std::string& argument);

struct LoadedSession {
  std::string argument;  // as given on the command line
  SavedSession session;
};

// Reads every session, one progress line each on `err`. Throws UsageError without any,
// and SessionReadError (passed on whole) for one that does not read.
std::vector<LoadedSession> load_sessions(std::span<const std::string> arguments, std::ostream& err);

// The recordings of each session, in the order given.
std::vector<OrderedMap<SampleRows>> recordings_of(const std::vector<LoadedSession>& sessions);

}  // namespace vemora::cli
