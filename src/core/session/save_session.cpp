#include "core/session/save_session.h"

#include "core/console.h"
#include "core/session/atomic_file.h"
#include "core/session/csv_file.h"
#include "core/session/csv_tables.h"
#include "core/session/model_report_csv.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

// Writes the files of one save, each under a fresh stamp, and keeps the outcome.
class SessionWriter {
 public:
  SessionWriter(const std::filesystem::path& directory, const SessionClock& clock,
                const DirectorySync& sync)
      : directory_(directory), clock_(clock), sync_(sync) {}

  std::string stamp() const {
    return session_stamp(clock_ ? clock_() : std::chrono::system_clock::now());
  }

  bool csv(const std::string& name, const std::function<void(CsvWriter&)>& fill) {
    const auto target = directory_ / path_from_utf8(name);
    return settle(target, write_csv_file(target, fill, sync_));
  }

  // The per-gesture files: a gesture name that would lead the file elsewhere is refused.
  bool gesture_csv(const std::string& name, const std::string& gesture,
                   const std::function<void(CsvWriter&)>& fill) {
    if (!fits_in_file_name(gesture)) {
      return settle(directory_ / path_from_utf8(name), std::string(unfit_gesture_name_reason()));
    }
    return csv(name, fill);
  }

  bool model(const std::string& name, const ModelWriter& write_model) {
    const auto target = directory_ / path_from_utf8(name);
    if (!write_model) return settle(target, "there is no fitted classifier to write");
    return settle(target, write_file_safely(
                              target,
                              [&](AtomicFile& file) {
                                file.close_handle();
                                write_model(file.temp_path());
                              },
                              sync_));
  }

  SaveOutcome outcome;

 private:
  bool settle(const std::filesystem::path& target, const std::optional<std::string>& failure) {
    if (!failure) {
      outcome.written.push_back(utf8_of(target));
      return true;
    }
    console::print("Could not save {}: {}", utf8_of(target), *failure);
    outcome.failed.push_back(utf8_of(target));
    return false;
  }

  std::filesystem::path directory_;
  const SessionClock& clock_;
  const DirectorySync& sync_;
};

void save_raw(SessionWriter& out, const SessionSnapshot& snapshot) {
  bool all_written = true;
  for (const auto& [gesture, rows] : snapshot.raw) {
    // An init-capture: clang before 16 cannot capture a structured binding itself.
    all_written &=
        out.gesture_csv(raw_file_name(out.stamp(), gesture), gesture,
                        [&rows = rows](CsvWriter& csv) { write_sample_rows(csv, rows); });
  }
  if (all_written) console::line("Raw data saved");
}

void save_training(SessionWriter& out, const SessionSnapshot& snapshot) {
  bool all_written = true;
  for (const auto& [gesture, table] : snapshot.cut_rms) {
    all_written &=
        out.gesture_csv(rms_file_name(out.stamp(), gesture), gesture,
                        [&table = table](CsvWriter& csv) { write_rms_table(csv, table); });
  }
  if (all_written) console::line("RMS data saved");

  if (out.csv(svm_input_file_name(out.stamp()),
              [&](CsvWriter& csv) { write_feature_table(csv, snapshot.svm_data); })) {
    console::line("Svm_data saved");
  }

  const std::string model_name = model_file_name(out.stamp());
  if (out.model(model_name, snapshot.write_model)) {
    console::print("Model dumped to {}", model_name);
  }

  if (snapshot.model_report && out.csv(model_report_file_name(out.stamp()), [&](CsvWriter& csv) {
        write_model_report(csv, *snapshot.model_report);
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
}

}  // namespace

SaveOutcome save_session(const SessionSnapshot& snapshot, const std::filesystem::path& directory,
                         const SessionClock& clock, const DirectorySync& sync) {
  SessionWriter out(directory, clock, sync);
  try {
    if (!snapshot.recording_first && !snapshot.model_trained && !snapshot.tested) {
      console::line(nothing_to_save_line);
      return {};
    }
    if (snapshot.recording_first) save_raw(out, snapshot);
    if (snapshot.model_trained) save_training(out, snapshot);
    if (snapshot.tested) save_testing(out, snapshot);
  } catch (const std::exception& error) {
    // Only a failing clock or console can land here; the files report their own failures.
    console::print("Could not save the session: {}", error.what());
  } catch (...) {
    console::line("Could not save the session: unknown error");
  }
  return std::move(out.outcome);
}

}  // namespace vemora
