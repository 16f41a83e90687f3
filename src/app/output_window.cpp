#include "output_window.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QVector>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/armband/columns.h"
#include "core/console.h"
#include "plot_style.h"

namespace vemora {
namespace {

const QColor orange("#FFA500");
constexpr int left_axis_width = 44;
constexpr const char* streaming_title = "Raw output";
constexpr const char* idle_title = "Raw output (no stream)";

// Eight colours that stay apart on the dark slate; the first is the window's orange.
const std::array<QColor, OutputWindow::trace_count> trace_colours = {
    QColor("#FFA500"), QColor("#4FC3F7"), QColor("#81C784"), QColor("#E57373"),
    QColor("#BA68C8"), QColor("#FFF176"), QColor("#4DB6AC"), QColor("#F06292")};

// Axis lines, ticks and numbers in a light grey that reads on the dark plot. The numbers
// are small and close to the axis so that they and the unit fit in the left axis's 44 px.
void style_axis(QCPAxis* axis) {
  style_axis_lines(axis);
  QFont numbers = axis->tickLabelFont();
  numbers.setPointSize(8);
  axis->setTickLabelFont(numbers);
  axis->setTickLabelPadding(3);
  axis->setLabelPadding(3);
  // The grid line at zero like the others: QCustomPlot's own is a light solid line right
  // across the plot, which reads as one more trace (the IMU groups cross zero).
  axis->grid()->setZeroLinePen(Qt::NoPen);
}

void style_legend(QCPLegend* legend) {
  legend->setVisible(true);
  style_legend_box(legend);
  QFont font = legend->font();
  font.setPointSize(8);
  legend->setFont(font);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  legend->setWrap(static_cast<int>(OutputWindow::trace_count));  // one row under the plot
}

}  // namespace

OutputWindow::OutputWindow(QWidget* parent, std::shared_ptr<SignalFeed> feed)
    : QDialog(parent), feed_(feed ? std::move(feed) : std::make_shared<SignalFeed>()) {
  setupUi(this);
  setWindowTitle("Output");

  style_plot_background(canvas);
  style_axis(canvas->xAxis);
  style_axis(canvas->yAxis);
  // The traces are one-pixel lines without smoothing (signal_plot.h); the axes and the
  // grid are drawn the same way, crisp on the dark plot.
  canvas->setNotAntialiasedElements(QCP::aeAll);

  canvas->plotLayout()->insertRow(0);
  QFont title_font = font();
  title_font.setPointSize(12);
  title_ = new QCPTextElement(canvas, idle_title, title_font);
  title_->setTextColor(orange);
  canvas->plotLayout()->addElement(0, 0, title_);

  labelStyle = {orange, 14};

  connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::close);

  // The left margin is fixed so the plot does not jump as the numbers change width.
  canvas->axisRect()->setAutoMargins(QCP::msTop | QCP::msRight | QCP::msBottom);
  canvas->axisRect()->setMargins(QMargins(left_axis_width, 0, 0, 0));
  // The time axis never moves: the span fills from the left and then the data scrolls
  // through it (graph_view.h).
  canvas->xAxis->setRange(0.0, shown_seconds);

  style_legend(canvas->legend);
  place_legend_below_plot();
  make_traces();
  set_fsr();

  timer.setInterval(redraw_interval_ms);
  connect(&timer, &QTimer::timeout, this, &OutputWindow::redraw_on_tick);

  connect(radioButtonFSR, &QRadioButton::clicked, this, &OutputWindow::set_fsr);
  connect(radioButtonGravity, &QRadioButton::clicked, this, &OutputWindow::set_gravity);
  connect(radioButtonAngularVelocity, &QRadioButton::clicked, this,
          &OutputWindow::set_angular_velocity);
  connect(radioButtonLinearAcceleration, &QRadioButton::clicked, this,
          &OutputWindow::set_linear_acceleration);
  connect(radioButtonEulerAngles, &QRadioButton::clicked, this, &OutputWindow::set_euler_angles);
}

void OutputWindow::set_fsr() { set_group(0, "voltage"); }
void OutputWindow::set_gravity() { set_group(1, "m/s^2"); }
void OutputWindow::set_angular_velocity() { set_group(2, "rad/s"); }
void OutputWindow::set_linear_acceleration() { set_group(3, "m/s^2"); }
void OutputWindow::set_euler_angles() { set_group(4, "deg"); }

QString OutputWindow::title() const { return title_->text(); }

void OutputWindow::update_plot_data() {
  std::vector<SignalPoint> points;
  points_lost_ += feed_->take(points);
  bool value_axis_changed = false;
  if (!points.empty()) {
    if (!has_origin_) {
      origin_ = points.front()[t_column];
      has_origin_ = true;
    }
    history_.insert(history_.end(), points.begin(), points.end());
    value_axis_changed = show_history();
  }
  // A graph without news is not drawn again: with no stream it costs nothing.
  const bool title_changed = update_title();
  if (!isVisible()) return;
  if (title_changed || value_axis_changed) {
    canvas->replot(QCustomPlot::rpQueuedReplot);
  } else if (!points.empty()) {
    canvas->repaint_traces();
  }
}

// A redraw that fails (memory) is reported and the next tick tries again.
void OutputWindow::redraw_on_tick() {
  try {
    update_plot_data();
  } catch (const std::exception& error) {
    console::print("The output graph could not be redrawn: {}", error.what());
  } catch (...) {
    console::line("The output graph could not be redrawn");
  }
}

// The timer runs only while the window shows: what came meanwhile is taken at once.
void OutputWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  timer.start();
  update_plot_data();
  canvas->replot(QCustomPlot::rpQueuedReplot);
}

void OutputWindow::hideEvent(QHideEvent* event) {
  timer.stop();
  QDialog::hideEvent(event);
}

void OutputWindow::set_group(std::size_t group, const QString& unit) {
  group_ = group;
  set_left_label(unit);
  const ColumnList& columns = *channel_groups[group].columns;
  canvas->legend->clearItems();
  for (std::size_t i = 0; i < traces_.size(); ++i) {
    const bool used = i < columns.size();
    traces_[i]->setVisible(used);
    if (used) {
      traces_[i]->setName(QString::fromStdString(columns[i]));
      traces_[i]->addToLegend();
    } else {
      // Nothing of the group before lingers in a trace that this group leaves unused.
      traces_[i]->data()->clear();
    }
  }
  value_range_.reset();
  show_history();
  if (isVisible()) canvas->replot(QCustomPlot::rpQueuedReplot);
}

void OutputWindow::set_left_label(const QString& text) {
  QFont font = canvas->yAxis->labelFont();
  font.setPixelSize(labelStyle.font_pixel_size);
  canvas->yAxis->setLabelFont(font);
  canvas->yAxis->setLabelColor(labelStyle.color);
  canvas->yAxis->setLabel(text);
}

// The legend gets a row of its own under the plot: the traces are painted over
// everything else (signal_plot.h), and would otherwise run across it.
void OutputWindow::place_legend_below_plot() {
  canvas->axisRect()->insetLayout()->take(canvas->legend);
  canvas->plotLayout()->addElement(2, 0, canvas->legend);
  canvas->plotLayout()->setRowStretchFactor(2, 0.001);
  canvas->legend->setMargins(QMargins(4, 2, 4, 2));
}

void OutputWindow::make_traces() {
  for (const QColor& colour : trace_colours) traces_.push_back(canvas->add_trace(colour));
}

// The chosen group's channels of the last shown_seconds, keyed from the start of the
// span; points older than the span go. Says whether the value axis changed.
bool OutputWindow::show_history() {
  if (history_.empty()) {
    for (QCPGraph* trace : traces_) trace->data()->clear();
    return false;
  }
  const double newest = key_of(history_.back());
  const double start = time_view_start(0.0, newest, shown_seconds);
  // The last point before the span stays, so that the traces enter from the left edge.
  while (history_.size() > 1 && key_of(history_[1]) <= start) history_.pop_front();

  const ColumnList& columns = *channel_groups[group_].columns;
  const std::vector<const SignalPoint*> shown = with_stream_breaks();
  const auto count = static_cast<int>(shown.size());
  QVector<double> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A break sits halfway between the streams it parts (never first or last).
    keys.append(shown[i] != nullptr
                    ? key_of(*shown[i]) - start
                    : (key_of(*shown[i - 1]) + key_of(*shown[i + 1])) / 2.0 - start);
  }
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  QVector<double> values(count);
  for (std::size_t i = 0; i < columns.size() && i < traces_.size(); ++i) {
    const std::size_t column = *column_index(columns[i]);
    double* value = values.data();
    for (const SignalPoint* point : shown) {
      *value = point != nullptr ? (*point)[column] : std::numeric_limits<double>::quiet_NaN();
      if (std::isfinite(*value)) {
        lowest = std::min(lowest, *value);
        highest = std::max(highest, *value);
      }
      ++value;
    }
    traces_[i]->setData(keys, values, true);
  }
  if (!(lowest <= highest)) return false;  // nothing finite to fit
  if (!value_range_.update(lowest, highest, newest)) return false;
  canvas->yAxis->setRange(value_range_.range().lower, value_range_.range().upper);
  return true;
}

// The points of the history in order, with a null between two points further apart than
// the feed's quiet time: there one stream ended and another began, and the traces break
// (a value that is not a number) instead of joining them across the idle time.
std::vector<const SignalPoint*> OutputWindow::with_stream_breaks() const {
  const double quiet = std::chrono::duration<double>(SignalFeed::stream_quiet).count();
  std::vector<const SignalPoint*> shown;
  shown.reserve(history_.size() + 1);
  const SignalPoint* previous = nullptr;
  for (const SignalPoint& point : history_) {
    if (previous != nullptr && point[t_column] - (*previous)[t_column] > quiet) {
      shown.push_back(nullptr);
    }
    shown.push_back(&point);
    previous = &point;
  }
  return shown;
}

bool OutputWindow::update_title() {
  const QString text = feed_->streaming() ? streaming_title : idle_title;
  if (title_->text() == text) return false;
  title_->setText(text);
  return true;
}

double OutputWindow::key_of(const SignalPoint& point) const { return point[t_column] - origin_; }

}  // namespace vemora
