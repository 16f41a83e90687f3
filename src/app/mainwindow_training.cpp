// Train Model: the recordings become a training set and a newly fitted classifier, and
// the Testing tab opens.
//
// A training is refused while a recording runs: its gestures would be half recorded.
// The work is done on copies with no lock held. Only a training that succeeds is put in
// place, and all of it at once under the session lock: the test job, which reads the
// classifier, the chosen columns and the class mapping under the same lock for every
// window, never sees a mix of two trainings. A failed training changes nothing: the earlier fit,
// its class mapping and the tables saved with it stay together as they were.
//
// A successful training starts a job that judges the new model by cross-validation
// (mainwindow_report.cpp); the window stays responsive meanwhile.
#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/lab_streams/stream_layout.h"
#include "core/model/recorded_training.h"
#include "indicator_style.h"
#include "mainwindow.h"

namespace vemora {
namespace {

// The EV3 choice opens when the latest recording covered every drive gesture.
bool covers_all(const std::vector<std::string>& selected, const std::vector<std::string>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
    return std::find(selected.begin(), selected.end(), name) != selected.end();
  });
}

}  // namespace

void MainWindow::train_model() {
  // A gesture half recorded would be trained on as if whole, and the model would not
  // match the recordings that the session saves.
  if (refused_while_recording("Train Model")) return;
  lab_streams->push_marker(lab_streams::train_model_marker);
  try {
    OrderedMap<SampleRows> recordings;
    {
      std::lock_guard lock(session_mutex_);
      recordings = data_struct.raw;
    }
    const std::array<bool, 5> ticked = {
        checkBoxPipeFMG->isChecked(), checkBoxPipeGravity->isChecked(),
        checkBoxPipeAngularVelocity->isChecked(), checkBoxPipeLinearAcceleration->isChecked(),
        checkBoxPipeEulerAngles->isChecked()};

    // The content hashes of the rows (a second or so for ten minutes of recording) are
    // taken beside the training rather than after it. The rows of this window's session
    // have no stamp yet: the save that writes the model gives them its own.
    std::future<ModelProvenance> hashed = std::async(std::launch::async, [&recordings, ticked] {
      ModelProvenance made = training_provenance(ticked);
      add_trained_session(made, "", recordings);
      return made;
    });
    std::optional<RecordedTraining> trained = train_on_recordings(recordings, ticked);
    std::optional<ModelProvenance> provenance = hashed.get();
    // train_svm has said why on the console; the window stays as it was.
    if (!trained) return;
    TrainingSet& set = trained->set;
    Training* const training = &trained->training;

    // The report job judges this model on its own copy of the training data.
    const FeatureTable report_data = training->svm_data;
    const std::map<int, std::string> report_gestures = set.classification_definition;
    const ModelProvenance report_provenance = *provenance;
    clear_model_report("The model is being judged (cross-validation)...");

    bool drive_gestures_recorded = false;
    std::uint64_t generation = 0;
    // Swapped rather than moved, so the earlier training's tables end up in `set` and
    // `training` and are freed after the lock is let go: a long session's tables take a
    // moment to give back.
    {
      std::lock_guard lock(session_mutex_);
      std::swap(data_struct.raw_cut, set.raw_cut);
      std::swap(data_struct.cut_rms, set.cut_rms);
      std::swap(data_struct.svm_data, training->svm_data);
      std::swap(classification_definition, set.classification_definition);
      std::swap(chosen_data_header, training->chosen_data_header);
      std::swap(rbf_kernel_svm_clf, training->pipeline);
      std::swap(model_provenance, provenance);
      // Set together with the fit it stands for, so a save never finds the flag without
      // the model or the model without the flag.
      MODEL_TRAINED = true;
      drive_gestures_recorded = covers_all(selected_gestures, ev3Gestures);
      generation = ++model_generation_;
    }

    IndicatorModelTrained->setStyleSheet(indicator::green);
    tabTesting->setEnabled(true);
    pushButtonStopTesting->setEnabled(false);
    // Never disabled here: an earlier training may have opened the EV3 choice.
    if (drive_gestures_recorded) {
      radioButtonEV3->setEnabled(true);
      eV3MACAddressLineEdit->setEnabled(true);
    }
    start_job([this, generation, report_data, labels = training->labels, report_gestures,
               report_provenance] {
      make_model_report(generation, report_data, labels, report_gestures, report_provenance);
    });
  } catch (const std::exception& error) {
    console::print("Training failed: {}; the model was not changed", error.what());
  } catch (...) {
    console::line("Training failed on an unknown error; the model was not changed");
  }
}

}  // namespace vemora
