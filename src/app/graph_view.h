#pragma once
// What the output graph shows of its data, decided without a widget: the ten seconds in
// view along the time axis, and the range of the value axis.
//
// Both are kept still as long as they can be, because a redraw that changes neither
// repaints only the traces: the axes, their numbers, the grid and the legend are drawn
// again only when one of these changes.
#include <optional>

namespace vemora {

// Where the time axis's span starts, in the keys of the data: the first point's key
// while the stream is shorter than the span (the span fills from the left, there is
// never an empty stretch before the stream's start), then `span` before the newest
// point (the last `span` seconds scroll).
double time_view_start(double first_key, double newest_key, double span);

// The value axis's range. It grows at once to take in a value outside it (with some
// headroom, so that a signal creeping up does not change it on every redraw), and
// shrinks to the values in view only after they have used much less of it for
// `shrink_after` seconds of stream: a short burst does not leave the axis jumping back
// and forth.
class ValueRange {
 public:
  struct Range {
    double lower = 0.0;
    double upper = 0.0;
    bool operator==(const Range&) const = default;
  };

  // Share of the span added above and below the values in view.
  static constexpr double headroom = 0.1;
  // The range shrinks when the values with their headroom would fill less than this
  // share of it...
  static constexpr double shrink_below = 0.6;
  // ...for this long (seconds of stream, so that a window reopened later judges the
  // stream, not the time it was hidden).
  static constexpr double shrink_after = 3.0;

  // Takes the lowest and highest value in view at stream time `now` and says whether
  // the range changed.
  bool update(double lowest, double highest, double now);

  // Forgets the range: the next update fits it to its values at once (another group,
  // other values).
  void reset();

  Range range() const { return range_; }
  bool empty() const { return !has_range_; }

 private:
  static Range fitted(double lowest, double highest);

  Range range_;
  bool has_range_ = false;
  std::optional<double> smaller_since_;
};

}  // namespace vemora
