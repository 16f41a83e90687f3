#include "core/session/save_session.h"

#include <system_error>

#include "core/console.h"
#include "core/session/atomic_file.h"
#include "core/session/csv_file.h"
#include "core/session/csv_tables.h"
#include "core/session/control_log_csv.h"
#include "core/session/link_report_csv.h"
#include "core/session/model_report_csv.h"
#include "core/session/motion_test_csv.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Folders numbered beyond this are not tried: a thousand saves in one minute are no
// operator's.
constexpr int last_save_folder = 999;

// Writes the files of one save under one stamp into one place, never replacing a file,
// and keeps the outcome.
class SessionWriter {
 public:
  SessionWriter(const fs::path& directory, const SessionClock& clock, const DirectorySync& sync,
                SaveOutcome& outcome)
      : outcome(outcome),
        directory_(directory),
        stamp_(session_stamp(clock ? clock() : std::chrono::system_clock::now())),
        sync_(sync),
        place_(directory) {}

  SessionWriter(const SessionWriter&) = delete;
  SessionWriter& operator=(const SessionWriter&) = delete;

  // A folder made for this save and left empty (every file failed) is taken away again.
  ~SessionWriter() {
    for (const fs::path& folder : made_folders_) {
      std::error_code ignored;
      if (fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
    }
  }

  const std::string& stamp() const { return stamp_; }

  // Chooses where the files go: the directory itself, or a new folder when files of this
  // stamp are there already. False, with a line, when that folder cannot be made.
  bool choose_place() {
    if (!stamp_taken()) return true;
    std::string why;
    const std::optional<fs::path> folder = make_save_folder(why);
    if (!folder) {
      console::print(
          "Could not save the session: files stamped {} are in {} already and no folder could "
          "be made for this save ({}); nothing was written.",
          stamp_, where(), why);
      return false;
    }
    place_ = *folder;
    console::print("Files stamped {} are in {} already: this save goes into the folder {}", stamp_,
                   where(), utf8_of(*folder));
    return true;
  }

  bool csv(const std::string& name, const std::function<void(CsvWriter&)>& fill) {
    return put(name, csv_content(fill)).has_value();
  }

  // The per-gesture files: a gesture name that would lead the file elsewhere is refused.
  bool gesture_csv(const std::string& name, const std::string& gesture,
                   const std::function<void(CsvWriter&)>& fill) {
    if (!fits_in_file_name(gesture)) {
      settle(place_ / path_from_utf8(name), std::string(unfit_gesture_name_reason()));
      return false;
    }
    return csv(name, fill);
  }

  // Where the model went, as the console names it, or nothing.
  std::optional<std::string> model(const std::string& name, const ModelText& model_text) {
    if (!model_text) {
      settle(place_ / path_from_utf8(name), "there is no fitted classifier to write");
      return std::nullopt;
    }
    const std::optional<fs::path> written =
        put(name, [&](AtomicFile& file) { file.write(model_text(stamp_)); });
    if (!written) return std::nullopt;
    return utf8_of(directory_.empty() ? *written : written->lexically_relative(directory_));
  }

  SaveOutcome& outcome;

 private:
  // Writes `name` into the chosen place; the path it went to, or nothing (said why).
  std::optional<fs::path> put(const std::string& name,
                              const std::function<void(AtomicFile&)>& content) {
    const fs::path target = place_ / path_from_utf8(name);
    const std::optional<NewFileFailure> failure = write_new_file_safely(target, content, sync_);
    if (failure && failure->name_taken) return put_elsewhere(target, name, content);
    return settled(target, failure);
  }

  // Another program took the name after the place was chosen: the file goes into a
  // folder of its own rather than replace that one.
  std::optional<fs::path> put_elsewhere(const fs::path& taken, const std::string& name,
                                        const std::function<void(AtomicFile&)>& content) {
    std::string why;
    if (!overflow_) overflow_ = make_save_folder(why);
    if (!overflow_) {
      settle(taken,
             "a file of that name appeared meanwhile and no folder could be made for "
             "this one (" +
                 why + ")");
      return std::nullopt;
    }
    const fs::path target = *overflow_ / path_from_utf8(name);
    const std::optional<fs::path> written =
        settled(target, write_new_file_safely(target, content, sync_));
    if (written) {
      console::print("{} was taken meanwhile by another file: saved as {}", utf8_of(taken),
                     utf8_of(target));
    }
    return written;
  }

  // The outcome of one write noted (see settle): the target, or nothing when it failed.
  std::optional<fs::path> settled(const fs::path& target,
                                  const std::optional<NewFileFailure>& failure) {
    if (!settle(target, failure ? std::optional(failure->reason) : std::nullopt)) {
      return std::nullopt;
    }
    return target;
  }

  bool settle(const fs::path& target, const std::optional<std::string>& failure) {
    if (!failure) {
      outcome.written.push_back(utf8_of(target));
      return true;
    }
    console::print("Could not save {}: {}", utf8_of(target), *failure);
    outcome.failed.push_back(utf8_of(target));
    return false;
  }

  fs::path listed_directory() const { return directory_.empty() ? fs::path(".") : directory_; }
  std::string where() const {
    return directory_.empty() ? "the working directory" : utf8_of(directory_);
  }

  // Whether any entry (file, folder, a save's temporary file) carries this save's stamp.
  // A directory that cannot be listed counts as free: its writes say what is wrong.
  bool stamp_taken() const {
    std::error_code error;
    for (fs::directory_iterator entry(listed_directory(), error), end; !error && entry != end;
         entry.increment(error)) {
      const std::u8string name = entry->path().filename().u8string();
      if (carries_stamp(std::string(name.begin(), name.end()), stamp_)) return true;
    }
    return false;
  }

  // A new folder <stamp>save_N, made by this save alone (creating it fails when it exists),
  // its name made durable.
  std::optional<fs::path> make_save_folder(std::string& why) {
    for (int number = 2; number <= last_save_folder; ++number) {
      const fs::path folder = directory_ / save_folder_name(stamp_, number);
      std::error_code error;
      if (!fs::create_directory(folder, error)) {
        if (!error || error == std::errc::file_exists) continue;
        why = error.message();
        return std::nullopt;
      }
      made_folders_.push_back(folder);
      try {
        if (sync_) sync_(listed_directory());
      } catch (const std::exception& failure) {
        why = failure.what();
        return std::nullopt;
      }
      return folder;
    }
    why = "every folder name up to " + save_folder_name(stamp_, last_save_folder) + " is taken";
    return std::nullopt;
  }

  fs::path directory_;
  std::string stamp_;
  const DirectorySync& sync_;
  fs::path place_;
  std::optional<fs::path> overflow_;
  std::vector<fs::path> made_folders_;
};

void save_raw(SessionWriter& out, const SessionSnapshot& snapshot) {
  if (snapshot.raw.empty()) return;
  bool all_written = true;
  for (const auto& [gesture, rows] : snapshot.raw) {
    // An init-capture: clang before 16 cannot capture a structured binding itself.
    all_written &=
        out.gesture_csv(raw_file_name(out.stamp(), gesture), gesture,
                        [&rows = rows](CsvWriter& csv) { write_sample_rows(csv, rows); });
  }
  out.outcome.recordings_saved = all_written;
  if (all_written) console::line("Raw data saved");
}

void save_training(SessionWriter& out, const SessionSnapshot& snapshot) {
  if (!snapshot.cut_rms.empty()) {
    bool all_written = true;
    for (const auto& [gesture, table] : snapshot.cut_rms) {
      all_written &=
          out.gesture_csv(rms_file_name(out.stamp(), gesture), gesture,
                          [&table = table](CsvWriter& csv) { write_rms_table(csv, table); });
    }
    if (all_written) console::line("RMS data saved");
  }

  // The input matrix only as a training made it: an empty one belongs to no model.
  if (snapshot.svm_data.rows() > 0 &&
      out.csv(svm_input_file_name(out.stamp()),
              [&](CsvWriter& csv) { write_feature_table(csv, snapshot.svm_data); })) {
    console::line("Svm_data saved");
  }

  if (const auto model = out.model(model_file_name(out.stamp()), snapshot.model_text)) {
    console::print("Model dumped to {}", *model);
  }

  if (snapshot.model_report && out.csv(model_report_file_name(out.stamp()), [&](CsvWriter& csv) {
        ModelReport report = *snapshot.model_report;
        if (report.provenance) stamp_unsaved(*report.provenance, out.stamp());
        write_model_report(csv, report);
      })) {
    console::line("Model report saved");
  }
}

void save_testing(SessionWriter& out, const SessionSnapshot& snapshot) {
  if (out.csv(testing_file_name(out.stamp()), [&](CsvWriter& csv) {
        write_testing_log(csv, snapshot.testing_data, snapshot.chosen_k);
      })) {
    console::line("Testing Data saved");
  }
  if (snapshot.control_log && out.csv(control_log_file_name(out.stamp()), [&](CsvWriter& csv) {
        write_control_log(csv, *snapshot.control_log);
      })) {
    console::line("Live decisions saved");
  }
}

void save_motion_test(SessionWriter& out, const MotionTestResult& result) {
  if (out.csv(motion_test_file_name(out.stamp()),
              [&](CsvWriter& csv) { write_motion_test(csv, result); })) {
    console::line("Motion Test saved");
  }
}

void save_link_report(SessionWriter& out, const SessionSnapshot& snapshot) {
  if (out.csv(link_report_file_name(out.stamp()),
              [&](CsvWriter& csv) { write_link_report(csv, snapshot.link_reports); })) {
    console::line("Link report saved");
  }
}

bool anything_to_save(const SessionSnapshot& snapshot) {
  return snapshot.recording_first || snapshot.model_trained || snapshot.tested ||
         !snapshot.link_reports.empty() || snapshot.motion_test.has_value();
}

}  // namespace

SaveOutcome save_session(const SessionSnapshot& snapshot, const std::filesystem::path& directory,
                         const SessionClock& clock, const DirectorySync& sync) {
  SaveOutcome outcome;
  try {
    if (!anything_to_save(snapshot)) {
      console::line(nothing_to_save_line);
      return outcome;
    }
    SessionWriter out(directory, clock, sync, outcome);
    if (!out.choose_place()) return outcome;
    if (snapshot.recording_first) save_raw(out, snapshot);
    if (snapshot.model_trained) save_training(out, snapshot);
    if (snapshot.tested) save_testing(out, snapshot);
    if (!snapshot.link_reports.empty()) save_link_report(out, snapshot);
    if (snapshot.motion_test) save_motion_test(out, *snapshot.motion_test);
  } catch (const std::exception& error) {
    // Only a failing clock or console can land here; the files report their own failures.
    console::print("Could not save the session: {}", error.what());
  } catch (...) {
    console::line("Could not save the session: unknown error");
  }
  return outcome;
}

}  // namespace vemora
