#pragma once
// The names of the 21 columns of a sample row and the five channel groups. Every table
// of the program (recordings, RMS windows, classifier input, CSV files) uses these names.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemora {

using ColumnList = std::vector<std::string>;

inline const ColumnList header_fsr = {"FSR_1", "FSR_2", "FSR_3", "FSR_4",
                                      "FSR_5", "FSR_6", "FSR_7", "FSR_8"};
inline const ColumnList header_gravity = {"GRAVITY_X", "GRAVITY_Y", "GRAVITY_Z"};
inline const ColumnList header_angular_velocity = {"ANGULAR_VELOCITY_X", "ANGULAR_VELOCITY_Y",
                                                   "ANGULAR_VELOCITY_Z"};
inline const ColumnList header_linear_acceleration = {
    "LINEAR_ACCELERATION_X", "LINEAR_ACCELERATION_Y", "LINEAR_ACCELERATION_Z"};
inline const ColumnList header_euler_angle = {"EULER_ANGLE_X", "EULER_ANGLE_Y",
                                              "EULER_ANGLE_Z"};

// Gravity, angular velocity, linear acceleration, Euler angles: the frame order of the
// twelve IMU floats.
ColumnList make_header_imu();
// FSR_1..FSR_8, the twelve IMU columns, then "t".
ColumnList make_header();

inline const ColumnList header_imu = make_header_imu();
inline const ColumnList header = make_header();

inline constexpr std::size_t fsr_count = 8;
inline constexpr std::size_t imu_count = 12;
inline constexpr std::size_t column_count = 21;  // fsr + imu + t
inline constexpr std::size_t t_column = 20;

// Position of a column name in `header`, or nothing for an unknown name.
std::optional<std::size_t> column_index(std::string_view name);

// One channel group: the columns it selects for training, the label of its training
// check box and the unit under which the output graph labels it.
struct ChannelGroup {
  std::string_view name;
  const ColumnList* columns;
  std::string_view training_label;
  std::string_view unit;
};

// In the fixed order FMG, gravity, angular velocity, linear acceleration, Euler angles.
inline const std::array<ChannelGroup, 5> channel_groups = {{
    {"FMG", &header_fsr, "FMG", "voltage"},
    {"Gravity", &header_gravity, "Gravity", "m/s^2"},
    {"Angular velocity", &header_angular_velocity, "Angular vel.", "rad/s"},
    {"Linear acceleration", &header_linear_acceleration, "Linear acc.", "m/s^2"},
    {"Euler angles", &header_euler_angle, "Euler Angles", "deg"},
}};

// The groups' keys, in the same order: how the command line names them (--groups) and
// how model files and reports record them.
inline constexpr std::array<std::string_view, 5> channel_group_keys = {
    "FMG", "GRAVITY", "ANGULAR_VELOCITY", "LINEAR_ACCELERATION", "EULER_ANGLES"};

// The feature columns for the ticked groups, always in the fixed group order.
// `ticked[i]` says whether channel_groups[i] is chosen.
ColumnList chosen_columns(const std::array<bool, 5>& ticked);

}  // namespace vemora
