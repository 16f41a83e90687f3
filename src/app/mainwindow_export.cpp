// Save Session: the session's files written into the working directory. The state is
// copied under the session lock and written from the copy with no lock held, so a long
// write never holds up a recording or a live test. A save that wrote every raw file
// marks the recordings it copied as saved (saved_recordings_).
#include <exception>
#include <mutex>
#include <string>

#include "core/console.h"
#include "core/model/model_file.h"
#include "mainwindow.h"
#include "session_snapshot.h"

namespace vemora {
namespace {

// The gestures of `raw` that hold rows, in recording order.
OrderedMap<SampleRows> gestures_with_rows(const OrderedMap<SampleRows>& raw) {
  OrderedMap<SampleRows> kept;
  for (const auto& [gesture, rows] : raw) {
    if (!rows.empty()) kept[gesture] = rows;
  }
  return kept;
}

}  // namespace

SessionSnapshot snapshot_session(MainWindow& window) {
  SessionSnapshot snapshot;
  std::lock_guard lock(window.session_mutex_);
  snapshot.model_trained = window.MODEL_TRAINED;
  snapshot.tested = window.TESTED;
  // Only the groups that will be written are copied: a long recording is not copied
  // for a save that writes no raw files.
  if (window.RECORDING_FIRST) {
    snapshot.recording_first = true;
    snapshot.raw = window.data_struct.raw;
  } else {
    // A first recording cut short (the armband gone, a bad time) stored the rows it
    // had and said they are kept: they are written too, though no recording finished.
    snapshot.raw = gestures_with_rows(window.data_struct.raw);
    snapshot.recording_first = !snapshot.raw.empty();
  }
  if (snapshot.model_trained) {
    snapshot.cut_rms = window.data_struct.cut_rms;
    snapshot.svm_data = window.data_struct.svm_data;
    if (window.rbf_kernel_svm_clf.fitted()) {
      // The class names go with the classifier, so that a loaded model shows gestures.
      snapshot.model_text = [pipeline = window.rbf_kernel_svm_clf,
                             names = window.classification_definition,
                             provenance = window.model_provenance](const std::string& stamp) {
        if (!provenance) return write_model_text(pipeline, names);
        ModelProvenance stamped = *provenance;
        stamp_unsaved(stamped, stamp);
        return write_model_text(pipeline, names, stamped);
      };
      // Only ever the report of this very model: a training clears it at once.
      snapshot.model_report = window.model_report;
    }
  }
  if (snapshot.tested) {
    snapshot.testing_data = window.data_struct.testing_data;
    snapshot.control_log = window.data_struct.control_log;
  }
  snapshot.motion_test = window.data_struct.motion_test;
  snapshot.link_reports = window.data_struct.link_reports;
  snapshot.chosen_k = window.chosen_data_header.size();
  return snapshot;
}

void MainWindow::save_session() {
  try {
    const SessionSnapshot snapshot = snapshot_session(*this);
    const SaveOutcome outcome = vemora::save_session(snapshot);
    // What was written is saved; rows recorded meanwhile make the store differ again.
    if (outcome.recordings_saved) {
      std::lock_guard lock(session_mutex_);
      saved_recordings_ = recorded_rows(snapshot.raw);
    }
  } catch (const std::exception& error) {
    // Only the copy can fail here (memory); the core reports its own file failures.
    console::print("Could not save the session: {}", error.what());
  } catch (...) {
    console::line("Could not save the session: unknown error");
  }
}

}  // namespace vemora
