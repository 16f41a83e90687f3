#pragma once
// The session store: what has been recorded, prepared, trained on and tested since the
// last Reset data.
#include <optional>
#include <string>
#include <vector>

#include "core/armband/link_figures.h"
#include "core/armband/sample_row.h"
#include "core/control/control_log.h"
#include "core/control/motion_test.h"
#include "core/model/feature_table.h"
#include "core/model/rms_table.h"
#include "core/ordered_map.h"

namespace vemora {

// One testing log row: the RMS of each chosen column, the predicted class, the time.
using TestingRow = std::vector<double>;

// The link figures of one stream: a gesture's recording, or a live test.
struct StreamLink {
  enum class Kind { recording, testing, motion_test };
  Kind kind = Kind::recording;
  std::string gesture;  // the gesture recorded; empty for a live test or a Motion Test
  LinkFigures figures;
};

struct DataStruct {
  OrderedMap<SampleRows> raw;            // gesture -> rows, in first-recorded order
  OrderedMap<SampleRows> raw_cut;        // gesture -> the rows kept after the cut
  OrderedMap<RmsTable> cut_rms;          // gesture -> its window features
  FeatureTable svm_data;                 // the classifier's input matrix (empty until a training)
  std::vector<TestingRow> testing_data;  // the log of the last live test
  std::vector<StreamLink> link_reports;  // each stream's link figures, in the order they ran
  // The last live test's post-processed decisions, when it ran with post-processing on.
  std::optional<ControlLog> control_log;
  // The last Motion Test's figures, once one has run (also when Stop ended it).
  std::optional<MotionTestResult> motion_test;
};

}  // namespace vemora
