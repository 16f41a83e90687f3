// Open Session and Load Model: saved files taken back into the window.
//
// Both read their file on a job, so a long recording opens while the window stays
// responsive, and hand what they read to the GUI thread, which puts it in place under
// the session lock in one step. Reading is all or nothing: a file that does not read
// gives one console line and leaves the session exactly as it was. Neither needs the
// armband.
#include <QDir>
#include <QFileDialog>
#include <QString>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/model/model_errors.h"
#include "core/model/model_file.h"
#include "core/session/saved_session.h"
#include "core/text.h"
#include "dirs.h"
#include "indicator_style.h"
#include "mainwindow.h"

namespace vemora {
namespace {

using Ticks = std::array<bool, 5>;

std::filesystem::path path_of(const QString& picked) {
  return std::filesystem::path(picked.toStdWString());
}

std::optional<std::string> busy_with_testing(MainWindow& window) {
  if (window.TEST_ONGOING.load() || window.pushButtonStopTesting->isEnabled()) {
    return "a live test is running";
  }
  return std::nullopt;
}

// Why a session cannot be replaced now, or nothing. GUI thread.
std::optional<std::string> busy_with_recordings(MainWindow& window) {
  if (window.recordings_running_.load() > 0) return "a recording is running";
  return busy_with_testing(window);
}

// Why the recordings in the store may not be replaced, or nothing. Rows that no save
// wrote are lost to an opened session; the window has no dialog to ask, so it refuses
// and says how to go on.
std::optional<std::string> unsaved_recordings(MainWindow& window) {
  std::lock_guard lock(window.session_mutex_);
  const RecordedRows recorded = recorded_rows(window.data_struct.raw);
  if (recorded.empty() || recorded == window.saved_recordings_) return std::nullopt;
  return "this session's recordings are not saved (save them with File, Save Session, or "
         "clear them with Reset data, first)";
}

// Why no saved session may be opened now, or nothing. GUI thread.
std::optional<std::string> session_open_refusal(MainWindow& window) {
  if (auto busy = busy_with_recordings(window)) return busy;
  return unsaved_recordings(window);
}

// The channel groups whose columns, in the fixed group order, are exactly `features`.
std::optional<Ticks> ticks_for(const ColumnList& features) {
  for (unsigned mask = 1; mask < (1u << channel_groups.size()); ++mask) {
    Ticks ticked{};
    for (std::size_t g = 0; g < ticked.size(); ++g) ticked[g] = (mask >> g) & 1u;
    if (chosen_columns(ticked) == features) return ticked;
  }
  return std::nullopt;
}

bool covers_all(const ClassNames& classes, const std::vector<std::string>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
    return std::any_of(classes.begin(), classes.end(),
                       [&](const auto& entry) { return entry.second == name; });
  });
}

// Clears the loading mark when the job ends, however it ends.
struct LoadingMark {
  std::atomic<bool>& loading;
  ~LoadingMark() { loading = false; }
};

// A model read and checked on the job, waiting for the GUI thread.
struct LoadedModel {
  ModelFileContent file;
  Ticks ticked{};
  std::string path;
};

void apply_opened_session(MainWindow& window, SavedSession session) {
  if (const auto busy = busy_with_recordings(window)) {
    console::print("Could not open the session: {} now; nothing was changed.", *busy);
    return;
  }
  if (const auto unsaved = unsaved_recordings(window)) {
    console::print("Could not open the session: {}; nothing was changed.", *unsaved);
    return;
  }
  const std::vector<std::string> gestures = session.raw.keys();
  const std::string opened_line = opened_session_line(session);
  DataStruct old_store;
  old_store.raw = std::move(session.raw);
  {
    std::lock_guard lock(window.session_mutex_);
    // The new recordings start a new store, as after Reset data and a recording: the
    // tables of an earlier training, the last test's log and the link figures belong to
    // other rows. The session has recorded, and neither trained nor tested: the
    // classifier stays in memory, but it was trained on other rows, so it is no longer
    // the session's model (no testing with it, no save of it) until a training or a
    // loaded model makes one.
    std::swap(window.data_struct, old_store);
    window.selected_gestures = gestures;
    window.RECORDING_FIRST = true;
    window.RECORDING_FINISHED = true;
    window.MODEL_TRAINED = false;
    window.TESTED = false;
    // The opened rows are in their files already.
    window.saved_recordings_ = recorded_rows(window.data_struct.raw);
  }
  // The earlier recordings are freed here, outside the lock.
  old_store = DataStruct{};

  for (int i = 0; i < window.treeWidgetGestures->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = window.treeWidgetGestures->topLevelItem(i);
    const bool opened =
        std::find(gestures.begin(), gestures.end(), item->text(0).toStdString()) != gestures.end();
    item->setCheckState(0, opened ? Qt::Checked : Qt::Unchecked);
  }
  window.set_image(DIRS.logo_white);
  window.tabRecord->setEnabled(true);
  window.tabTesting->setEnabled(false);
  window.pushButtonTrainModel->setEnabled(true);
  for (QCheckBox* box :
       {window.checkBoxPipeFMG, window.checkBoxPipeGravity, window.checkBoxPipeAngularVelocity,
        window.checkBoxPipeLinearAcceleration, window.checkBoxPipeEulerAngles}) {
    box->setEnabled(true);
  }
  window.progressBarRecording->setValue(100);
  window.IndicatorModelTrained->setStyleSheet(indicator::red);
  window.clear_model_report("A session was opened; a training on it makes a new report.");
  console::line(opened_line);
}

void apply_loaded_model(MainWindow& window, LoadedModel model) {
  if (const auto busy = busy_with_testing(window)) {
    console::print("Could not load the model: {} now; nothing was changed.", *busy);
    return;
  }
  const ColumnList features = model.file.pipeline.feature_names();
  const bool drive_gestures = covers_all(model.file.class_names, window.ev3Gestures);
  // A report judged the model in use until now, never the loaded one.
  window.clear_model_report("This model was loaded from a file; a training makes a new report.");
  GesturePipeline earlier;
  {
    std::lock_guard lock(window.session_mutex_);
    std::swap(window.rbf_kernel_svm_clf, model.file.pipeline);
    window.chosen_data_header = features;
    window.classification_definition = model.file.class_names;
    window.model_provenance = model.file.provenance;
    // The windows and the input matrix of an earlier training do not belong to this
    // classifier: a save writes the loaded model alone, with no RMS or input files.
    window.data_struct.raw_cut.clear();
    window.data_struct.cut_rms.clear();
    window.data_struct.svm_data = FeatureTable{features, {}};
    window.MODEL_TRAINED = true;
  }
  // The boxes first: each change closes the Testing tab, which opens below.
  const std::array<QCheckBox*, 5> boxes = {
      window.checkBoxPipeFMG, window.checkBoxPipeGravity, window.checkBoxPipeAngularVelocity,
      window.checkBoxPipeLinearAcceleration, window.checkBoxPipeEulerAngles};
  for (std::size_t g = 0; g < boxes.size(); ++g) boxes[g]->setChecked(model.ticked[g]);

  window.IndicatorModelTrained->setStyleSheet(indicator::green);
  window.tabTesting->setEnabled(true);
  window.pushButtonStopTesting->setEnabled(false);
  // A model is loaded to be tested: the operator is taken to the tab that tests it.
  window.tabWidget->setCurrentWidget(window.tabTesting);
  if (drive_gestures) {
    window.radioButtonEV3->setEnabled(true);
    window.eV3MACAddressLineEdit->setEnabled(true);
  }
  console::print("Model loaded from {}", model.path);
  if (model.file.version < model_file_version) {
    console::print(
        "{} is a version-{} model file, which names no gestures: the classes are shown by "
        "their numbers.",
        model.path, model.file.version);
  }
  console::line(text::class_mapping(window.classification_definition));
  console::line(text::quoted_list(features));
}

}  // namespace

void MainWindow::open_session_dialog() {
  if (const auto refusal = session_open_refusal(*this)) {
    console::print("Could not open a session: {}.", *refusal);
    return;
  }
  const QString picked = QFileDialog::getOpenFileName(this, "Open Session", QDir::currentPath(),
                                                      "Raw recordings (*raw_*.csv);;All files (*)");
  if (!picked.isEmpty()) open_session(path_of(picked));
}

void MainWindow::load_model_dialog() {
  if (const auto busy = busy_with_testing(*this)) {
    console::print("Could not load a model: {}.", *busy);
    return;
  }
  const QString picked = QFileDialog::getOpenFileName(this, "Load Model", QDir::currentPath(),
                                                      "Model files (*.sav);;All files (*)");
  if (!picked.isEmpty()) load_model(path_of(picked));
}

void MainWindow::open_session(const std::filesystem::path& picked) {
  if (const auto refusal = session_open_refusal(*this)) {
    console::print("Could not open a session: {}.", *refusal);
    return;
  }
  if (file_loading_.exchange(true)) {
    console::line("Could not open a session: another file is being read.");
    return;
  }
  start_job([this, picked] {
    const LoadingMark mark{file_loading_};
    try {
      auto session = std::make_shared<SavedSession>(read_saved_session(picked));
      post_gui([this, session] { apply_opened_session(*this, std::move(*session)); });
    } catch (const SessionReadError& error) {
      console::print("Could not open the session: {}; nothing was changed.", error.what());
    } catch (const std::bad_alloc&) {
      console::line("Could not open the session: it does not fit in memory; nothing was changed.");
    }
  });
}

void MainWindow::load_model(const std::filesystem::path& path) {
  if (const auto busy = busy_with_testing(*this)) {
    console::print("Could not load a model: {}.", *busy);
    return;
  }
  if (file_loading_.exchange(true)) {
    console::line("Could not load a model: another file is being read.");
    return;
  }
  start_job([this, path] {
    const LoadingMark mark{file_loading_};
    try {
      auto model = std::make_shared<LoadedModel>();
      model->file = load_model_file(path);
      model->path = path.string();
      const std::optional<Ticks> ticked = ticks_for(model->file.pipeline.feature_names());
      if (!ticked) {
        console::print(
            "Could not load the model: {} takes the columns {}, which are not whole channel "
            "groups; nothing was changed.",
            model->path, text::quoted_list(model->file.pipeline.feature_names()));
        return;
      }
      model->ticked = *ticked;
      post_gui([this, model] { apply_loaded_model(*this, std::move(*model)); });
    } catch (const ModelFileError& error) {
      console::print("Could not load the model: {}; nothing was changed.", error.what());
    }
  });
}

}  // namespace vemora
