#pragma once
// The training that train and evaluate share: the sessions pooled (pool_recordings) and
// trained on as the window's Train Model trains (train_on_recordings).
#include <array>
#include <iosfwd>
#include <vector>

#include "cli/arguments.h"
#include "cli/session_argument.h"
#include "core/model/recorded_training.h"

namespace vemora::cli {

// Throws WorkError when the training fails (the reason is on the console lines before).
RecordedTraining train_sessions(const std::vector<LoadedSession>& sessions,
                                const std::array<bool, 5>& ticked, std::ostream& err);

// The --groups option's value, or the window's default (FMG alone) when `required` is off.
std::array<bool, 5> groups_option(const ParsedArguments& arguments, bool required);

}  // namespace vemora::cli
