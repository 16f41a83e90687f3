#pragma once
// The output graph window: the armband's live signals, one coloured trace per channel of
// the group chosen by the radio buttons (FSR_1..FSR_8, or an IMU group's X, Y, Z), the
// last ten seconds scrolling on a dark slate plot, the left axis in the group's unit.
// The time axis always spans ten seconds (0 to 10): a young stream fills it from the
// left, then the newest point stays at the right edge (graph_view.h).
//
// Rows reach it through a SignalFeed that the reading threads fill (signal_feed.h). The
// window takes the new points and redraws ten times a second while it is visible and
// not at all while it is hidden: the timer runs from show to hide, so a closed graph
// costs a live test nothing. When no stream runs the traces stand still and the title
// says so; when the next stream comes, the traces break across the idle time between.
#include <QColor>
#include <QDialog>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "graph_view.h"
#include "signal_feed.h"
#include "ui_output_window.h"

class QCPGraph;
class QCPTextElement;

namespace vemora {

// How the left-axis label is drawn.
struct AxisLabelStyle {
  QColor color;
  int font_pixel_size = 0;
};

class OutputWindow : public QDialog, public Ui_Dialog {
  Q_OBJECT

 public:
  static constexpr double shown_seconds = 10.0;
  static constexpr int redraw_interval_ms = 100;
  static constexpr std::size_t trace_count = 8;  // the largest group, FMG

  // `feed` null: the window makes its own, which nothing fills (a graph without an
  // armband).
  explicit OutputWindow(QWidget* parent = nullptr, std::shared_ptr<SignalFeed> feed = nullptr);

  // Group handlers, one per radio button: each sets the left-axis unit and shows the
  // group's channels as the traces.
  void set_fsr();
  void set_gravity();
  void set_angular_velocity();
  void set_linear_acceleration();
  void set_euler_angles();

  // Takes the feed's new points, scrolls the traces and redraws (when visible): the
  // traces alone, unless the value axis or the title changed. Run by the timer.
  void update_plot_data();

  SignalFeed& feed() const { return *feed_; }
  // The traces, one per channel of the largest group; those beyond the chosen group's
  // channel count are hidden and out of the legend.
  const std::vector<QCPGraph*>& traces() const { return traces_; }
  QString title() const;
  // Points the graph never saw because the feed overwrote them (a hidden window, a busy
  // GUI thread); the recording and the test lose nothing by it.
  std::uint64_t points_lost() const { return points_lost_; }

  AxisLabelStyle labelStyle;
  QTimer timer;  // 100 ms; no parent, owned here; runs only while the window is shown

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw_on_tick();
  void set_group(std::size_t group, const QString& unit);
  void set_left_label(const QString& text);
  void place_legend_below_plot();
  void make_traces();
  bool show_history();  // says whether the value axis changed
  std::vector<const SignalPoint*> with_stream_breaks() const;
  bool update_title();  // says whether the title changed
  double key_of(const SignalPoint& point) const;

  std::shared_ptr<SignalFeed> feed_;
  std::size_t group_ = 0;  // index into channel_groups
  std::vector<QCPGraph*> traces_;
  ValueRange value_range_;
  QCPTextElement* title_ = nullptr;
  // The last shown_seconds of points, all columns, so that another group can be shown
  // at once; key_of gives seconds since the first point the window saw.
  std::deque<SignalPoint> history_;
  double origin_ = 0.0;
  bool has_origin_ = false;
  std::uint64_t points_lost_ = 0;
};

}  // namespace vemora
