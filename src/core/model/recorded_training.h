#pragma once
// Train Model from recordings to a fitted classifier in one step: the training set
// (prepare_training_set) and the fit on the chosen channel groups (train_svm), with their
// console lines. The window trains through it, and so does the command-line tool, so a
// model made from the same recordings and groups is the same model, byte for byte in its
// file.
#include <array>
#include <optional>
#include <string>

#include "core/armband/sample_row.h"
#include "core/model/model_provenance.h"
#include "core/model/train_svm.h"
#include "core/model/training_set.h"
#include "core/ordered_map.h"

namespace vemora {

struct RecordedTraining {
  TrainingSet set;
  Training training;
  // The program, groups and windows; the caller adds the files it trained on
  // (add_trained_session), since only it knows the sessions they came from.
  ModelProvenance provenance;
};

// Nothing when train_svm refuses (it has said why on the console). Pure, as both steps are.
std::optional<RecordedTraining> train_on_recordings(const OrderedMap<SampleRows>& recordings,
                                                    const std::array<bool, 5>& ticked);

// The model file's text of the training: the classifier with its gesture names and what
// made it, as Save Session writes it.
std::string model_text_of(const RecordedTraining& trained);

}  // namespace vemora
