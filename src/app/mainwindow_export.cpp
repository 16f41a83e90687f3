// Save Session: the session's files written into the working directory. The state is
// copied under the session lock and written from the copy with no lock held, so a long
// write never holds up a recording or a live test.
#include <exception>
#include <mutex>
#include <string>

#include "core/console.h"
#include "mainwindow.h"
#include "session_snapshot.h"

namespace vemora {

SessionSnapshot snapshot_session(MainWindow& window) {
  SessionSnapshot snapshot;
  std::lock_guard lock(window.session_mutex_);
  snapshot.recording_first = window.RECORDING_FIRST;
  snapshot.model_trained = window.MODEL_TRAINED;
  snapshot.tested = window.TESTED;
  // Only the groups that will be written are copied: a long recording is not copied
  // for a save that writes no raw files.
  if (snapshot.recording_first) snapshot.raw = window.data_struct.raw;
  if (snapshot.model_trained) {
    snapshot.cut_rms = window.data_struct.cut_rms;
    snapshot.svm_data = window.data_struct.svm_data;
    if (window.rbf_kernel_svm_clf.fitted()) {
      snapshot.write_model = [pipeline = window.rbf_kernel_svm_clf](const std::string& path) {
        pipeline.save(path);
      };
    }
  }
  if (snapshot.tested) snapshot.testing_data = window.data_struct.testing_data;
  snapshot.chosen_k = window.chosen_data_header.size();
  return snapshot;
}

void MainWindow::save_session() {
  try {
    vemora::save_session(snapshot_session(*this));
  } catch (const std::exception& error) {
    // Only the copy can fail here (memory); the core reports its own file failures.
    console::print("Could not save the session: {}", error.what());
  } catch (...) {
    console::line("Could not save the session: unknown error");
  }
}

}  // namespace vemora
