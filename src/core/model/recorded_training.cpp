/*
 * Chains the preparation of the windows and the fit on them, and writes the resulting classifier
 * out as model text.
 */
#include "core/model/recorded_training.h"

#include <utility>

#include "core/model/model_file.h"

namespace vemora {

std::optional<RecordedTraining> train_on_recordings(const OrderedMap<SampleRows>& recordings,
                                                    const std::array<bool, 5>& ticked) {
  TrainingSet set = prepare_training_set(recordings);
  std::optional<Training> training = train_svm(ticked, set.cut_rms);
  if (!training) return std::nullopt;
  // The set is moved only here, since train_svm reads its cut_rms by reference and must be done
  // first.
  return RecordedTraining{std::move(set), std::move(*training), training_provenance(ticked)};
}

std::string model_text_of(const RecordedTraining& trained) {
  return write_model_text(trained.training.pipeline, trained.set.classification_definition,
                          trained.provenance);
}

}  // namespace vemora
