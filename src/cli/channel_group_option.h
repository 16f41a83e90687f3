#pragma once
// The --groups option: the channel groups to train on, named as the training check boxes
// stand for them (core/armband/columns.h): FMG, GRAVITY, ANGULAR_VELOCITY,
// LINEAR_ACCELERATION, EULER_ANGLES, separated by commas, in any order and any case.
#include <array>
#include <string>
#include <string_view>

#include "core/armband/columns.h"

namespace vemora::cli {

// The option's names, in the fixed group order (channel_groups).
inline constexpr const std::array<std::string_view, 5>& group_option_names = channel_group_keys;

// `ticked[i]` for channel_groups[i], as train_svm takes it. Throws UsageError for an
// unknown or empty name, or no name at all.
std::array<bool, 5> parse_groups(std::string_view list);

// The ticked groups' option names, joined by commas.
std::string group_list(const std::array<bool, 5>& ticked);

}  // namespace vemora::cli
