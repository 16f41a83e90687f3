/*
 * Joins the per-group name lists into longer ones and finds names in them; the two make functions
 * run while header_imu and header are being initialised, so they may read only lists defined
 * before those.
 */
#include "core/armband/columns.h"

namespace vemora {

ColumnList make_header_imu() {
  ColumnList imu;
  // decode_frame stores IMU float i in column 8 + i, so reordering these groups would mislabel
  // values.
  for (const ColumnList* group : {&header_gravity, &header_angular_velocity,
                                  &header_linear_acceleration, &header_euler_angle}) {
    imu.insert(imu.end(), group->begin(), group->end());
  }
  return imu;
}

ColumnList make_header() {
  ColumnList all = header_fsr;
  const ColumnList imu = make_header_imu();
  all.insert(all.end(), imu.begin(), imu.end());
  // Lands at index 8 + 12 = 20, which t_column must match.
  all.emplace_back("t");
  return all;
}

std::optional<std::size_t> column_index(std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  return std::nullopt;
}

ColumnList chosen_columns(const std::array<bool, 5>& ticked) {
  ColumnList chosen;
  // Ticking only the first and last groups gives 8 + 3 = 11 names; ticking none gives an empty
  // list.
  for (std::size_t i = 0; i < channel_groups.size(); ++i) {
    if (ticked[i]) {
      chosen.insert(chosen.end(), channel_groups[i].columns->begin(),
                    channel_groups[i].columns->end());
    }
  }
  return chosen;
}

}  // namespace vemora
