#include "graph_view.h"

#include <algorithm>
#include <cmath>

namespace vemora {

double time_view_start(double first_key, double newest_key, double span) {
  return std::max(first_key, newest_key - span);
}

bool ValueRange::update(double lowest, double highest, double now) {
  const Range wanted = fitted(lowest, highest);
  if (!has_range_ || lowest < range_.lower || highest > range_.upper) {
    const bool changed = !has_range_ || !(wanted == range_);
    range_ = wanted;
    has_range_ = true;
    smaller_since_.reset();
    return changed;
  }
  const double span = range_.upper - range_.lower;
  if (wanted.upper - wanted.lower >= shrink_below * span) {
    smaller_since_.reset();
    return false;
  }
  if (!smaller_since_) smaller_since_ = now;
  if (now - *smaller_since_ < shrink_after) return false;
  range_ = wanted;
  smaller_since_.reset();
  return true;
}

void ValueRange::reset() {
  has_range_ = false;
  smaller_since_.reset();
}

// The values with headroom above and below; a flat signal gets a span of its own so
// that it shows as a line in the middle, not on the plot's edge.
ValueRange::Range ValueRange::fitted(double lowest, double highest) {
  double pad = headroom * (highest - lowest);
  if (!(pad > 0.0)) pad = std::max(0.5, headroom * std::abs(lowest));
  return {lowest - pad, highest + pad};
}

}  // namespace vemora
