#pragma once
// What Save Session writes, taken from the window in one go under the session lock.
#include "core/session/save_session.h"

namespace vemora {

class MainWindow;

// Copies the three flags, `raw`, `cut_rms`, `svm_data`, `testing_data`, the link
// reports, the feature count of the last training and the classifier under the session
// lock, so that the files are written from a consistent state (no lock held) while a
// recording or a live test goes on. The classifier is copied (a cheap, shared, read-only
// fit), so the model file is the one that belongs with the copied tables even if a
// training follows.
SessionSnapshot snapshot_session(MainWindow& window);

}  // namespace vemora
