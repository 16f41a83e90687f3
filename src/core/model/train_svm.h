#pragma once
// The training step of Train Model: choosing the feature columns, stacking the windows
// of every gesture, and fitting a new classifier.
#include <array>
#include <optional>
#include <vector>

#include "core/armband/columns.h"
#include "core/model/feature_table.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/rms_table.h"
#include "core/ordered_map.h"

namespace vemora {

// What a successful training produces; the window puts all of it in place at once.
struct Training {
  ColumnList chosen_data_header;  // the feature columns, in the fixed group order
  FeatureTable svm_data;          // the stacked windows, chosen columns only
  std::vector<int> labels;        // the class of each svm_data row
  GesturePipeline pipeline;       // the newly fitted rbf_kernel_svm_clf
};

// Fits a new classifier on `cut_rms` (gesture -> windows with their class numbers, as
// prepare_training_set gives them) restricted to the ticked channel groups
// (`ticked[i]` for channel_groups[i]: FMG, gravity, angular velocity, linear
// acceleration, Euler angles).
//
// Console lines: the chosen columns as ['FSR_1', ...], then "Support Vector Machine is
// trained" on success. Windows whose chosen values are not all finite numbers (an IMU
// field that decoded to NaN or an infinity) are left out here, before anything reaches
// libsvm, with one line per gesture naming the gesture and the columns.
//
// Failure: returns nothing after one console line "Training failed: ...; the model
// was not changed" when no group is ticked, there are no windows, fewer than two
// gestures have windows, or every chosen feature is constant. It touches no shared
// state, so the window can call it without holding the session lock and, only when it
// returns a Training, move chosen_data_header, svm_data, the pipeline (and the
// classification_definition of the same training) into place under the lock; on
// failure the earlier fit and everything that goes with it stay in use.
std::optional<Training> train_svm(const std::array<bool, 5>& ticked,
                                  const OrderedMap<RmsTable>& cut_rms);

}  // namespace vemora
