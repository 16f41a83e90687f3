#pragma once
// How live decisions are post-processed before they show a picture or steer the robot:
// a majority vote over the last decisions, and rejection of a decision the classifier is
// unsure of. Both are off by default; with both off a live test behaves exactly as
// without this stage.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace vemora {

// The vote lengths offered: 1 is no vote.
inline constexpr std::array<std::size_t, 5> vote_lengths{1, 3, 5, 9, 15};

// The rejection thresholds offered, in units of the classifier's margin (see
// classification.h): 0 rejects a window whose gesture lost any of its one-versus-one
// contests, 1 one that did not win every contest beyond the margin.
inline constexpr std::array<double, 4> rejection_thresholds{0.0, 0.5, 1.0, 1.5};

struct ControlSettings {
  std::size_t vote_length = 1;          // decisions in the vote; 1: no vote
  std::optional<double> reject_below;   // nothing: no rejection

  bool post_processing() const { return vote_length > 1 || reject_below.has_value(); }
  // "vote of 5, rejection below margin 0.5", "no vote, no rejection".
  std::string description() const;

  bool operator==(const ControlSettings&) const = default;
};

}  // namespace vemora
