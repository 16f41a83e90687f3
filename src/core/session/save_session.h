#pragma once
// Save Session: writes what the session has produced into a directory, in groups guarded
// by the session's flags, every file under the one stamp that the save takes when it
// begins (session_file_names.h), so that a save's files are found together:
//
//   RECORDING_FIRST  stamp raw_G.csv per gesture in `raw` order        "Raw data saved"
//   MODEL_TRAINED    stamp rms_G.csv per gesture in `cut_rms` order    "RMS data saved"
//                    stamp svm_input.csv, the training's input         "Svm_data saved"
//                    trained_svm_model_ stamp .sav                     "Model dumped to NAME"
//                    stamp model_report.csv, when the model has a report "Model report saved"
//   TESTED           stamp testing.csv                                 "Testing Data saved"
//                    stamp live_decisions.csv, when the last live test  "Live decisions saved"
//                    ran with post-processing on
//   a stream ran     stamp link_report.csv                             "Link report saved"
//   a Motion Test    stamp motion_test.csv                             "Motion Test saved"
//
// A save writes and announces only what exists: no RMS line without RMS files, no
// svm_input without the rows a training took (a loaded model has none). A test stopped
// before its first window still writes its testing file, the header alone.
//
// A save never replaces a file. When an entry of the directory carries the stamp already
// (a save earlier in the same minute), the whole save goes into a new folder beside it,
// <stamp>save_2 (_3, ...), under the usual names, and one line says so: Open Session,
// which takes every raw file of a stamp in one folder, then opens either save whole and
// never a mix of two. Each file is put in place only under a free name (ExistingFile
// keep in atomic_file.h); a name that another program takes meanwhile sends that file
// into such a folder, with a line saying where it went.
//
// Every file is written safely (atomic_file.h). A file that cannot be written gets the
// console line "Could not save PATH: REASON" and the remaining files are still written.
// A group's line is printed only when every file of the group was written, so that no
// line reports a save that did not happen. With nothing to write one line says so.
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

// The fitted classifier's model file as text, given the stamp of the save that writes it
// (the stamp of the raw files recorded and not saved before: model_provenance.h); throws
// when it cannot be made. The save writes it as every other file, through the one safe
// write.
using ModelText = std::function<std::string(const std::string& stamp)>;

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
  std::vector<StreamLink> link_reports;  // each stream's link figures; empty: no stream ran
  std::optional<ControlLog> control_log;  // written only with `tested`
  std::optional<MotionTestResult> motion_test;
  // The number of chosen features of the last training: names the testing file's
  // columns (0..k+1) when the log has no rows.
  std::size_t chosen_k = 0;
  ModelText model_text;
  // The cross-validation report of the model model_text gives, when one was made for
  // exactly that model; a report of an earlier training is never put here.
  std::optional<ModelReport> model_report;
};

// The files a save put in place and those it could not, as paths in the directory.
struct SaveOutcome {
  std::vector<std::string> written;
  std::vector<std::string> failed;
  // Every raw file of the snapshot was written: its recordings are saved.
  bool recordings_saved = false;
};

// Never throws. `directory` empty: the working directory, and the paths are the bare
// file names. `clock` empty: the system clock, read once. `sync` makes each new name (and
// a save's folder) durable.
SaveOutcome save_session(const SessionSnapshot& snapshot,
                         const std::filesystem::path& directory = {},
                         const SessionClock& clock = {},
                         const DirectorySync& sync = sync_directory);

}  // namespace vemora
