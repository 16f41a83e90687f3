#pragma once
// Save Session: writes what the session has produced into a directory, in groups guarded
// by the session's flags, each file under its own time stamp (session_file_names.h):
//
//   RECORDING_FIRST  stamp raw_G.csv per gesture in `raw` order        "Raw data saved"
//   MODEL_TRAINED    stamp rms_G.csv per gesture in `cut_rms` order    "RMS data saved"
//                    stamp svm_input.csv                               "Svm_data saved"
//                    trained_svm_model_ stamp .sav                     "Model dumped to NAME"
//                    stamp model_report.csv, when the model has a report "Model report saved"
//   TESTED           stamp testing.csv                                 "Testing Data saved"
//
// Every file is written safely (atomic_file.h). A file that cannot be written gets the
// console line "Could not save PATH: REASON" and the remaining files are still written.
// A group's line is printed only when every file of the group was written, so that no
// line reports a save that did not happen; a group without files (after Reset data)
// still prints its line. With no flag set nothing is written and one line says so.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/feature_table.h"
#include "core/model/model_report.h"
#include "core/model/rms_table.h"
#include "core/ordered_map.h"
#include "core/session/atomic_file.h"
#include "core/session/data_struct.h"
#include "core/session/session_file_names.h"

namespace vemora {

// The line of a save with nothing to write.
inline constexpr const char* nothing_to_save_line =
    "Nothing to save: no recording, trained model or test in this session.";

// Writes the fitted classifier to the file at `path` (a temporary name beside the final
// one); throws on failure. A path, not text: on Windows a narrowed name would lose (or
// throw on) the letters of a folder name that the ANSI code page cannot hold.
using ModelWriter = std::function<void(const std::filesystem::path& path)>;

// What one save writes, copied under the session lock so that the files are written
// from a consistent state while recording and testing go on.
struct SessionSnapshot {
  bool recording_first = false;  // RECORDING_FIRST, or rows kept from a recording cut short
  bool model_trained = false;    // MODEL_TRAINED
  bool tested = false;           // TESTED
  OrderedMap<SampleRows> raw;
  OrderedMap<RmsTable> cut_rms;
  FeatureTable svm_data;
  std::vector<TestingRow> testing_data;
  // The number of chosen features of the last training: names the testing file's
  // columns (0..k+1) when the log has no rows.
  std::size_t chosen_k = 0;
  ModelWriter write_model;
  // The cross-validation report of the model write_model writes, when one was made for
  // exactly that model; a report of an earlier training is never put here.
  std::optional<ModelReport> model_report;
};

// The files a save put in place and those it could not, as paths in the directory.
struct SaveOutcome {
  std::vector<std::string> written;
  std::vector<std::string> failed;
};

// Never throws. `directory` empty: the working directory, and the paths are the bare
// file names. `clock` empty: the system clock. `sync` makes each new name durable.
SaveOutcome save_session(const SessionSnapshot& snapshot,
                         const std::filesystem::path& directory = {},
                         const SessionClock& clock = {},
                         const DirectorySync& sync = sync_directory);

}  // namespace vemora
