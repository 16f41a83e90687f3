#include "output_window.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QVector>

namespace vemora {
namespace {

const QColor plot_background(25, 35, 45);
const QColor orange("#FFA500");
const QColor axis_grey(170, 176, 184);
constexpr int left_axis_width = 44;
constexpr int first_values_highest = 500;
constexpr int later_values_highest = 100;

QVector<double> as_doubles(const std::vector<int>& values) {
  QVector<double> result;
  result.reserve(static_cast<int>(values.size()));
  for (int value : values) result.append(value);
  return result;
}

// Axis lines, ticks and numbers in a light grey that reads on the dark plot. The numbers
// are small and close to the axis so that they and the unit fit in the left axis's 44 px.
void style_axis(QCPAxis* axis) {
  const QPen pen(axis_grey);
  axis->setBasePen(pen);
  axis->setTickPen(pen);
  axis->setSubTickPen(pen);
  axis->setTickLabelColor(axis_grey);
  QFont numbers = axis->tickLabelFont();
  numbers.setPointSize(8);
  axis->setTickLabelFont(numbers);
  axis->setTickLabelPadding(3);
  axis->setLabelPadding(3);
  axis->grid()->setPen(QPen(QColor(60, 72, 84), 0, Qt::DotLine));
}

}  // namespace

OutputWindow::OutputWindow(QWidget* parent) : QDialog(parent), random_(std::random_device{}()) {
  setupUi(this);
  setWindowTitle("Output");

  canvas->setBackground(QBrush(plot_background));
  canvas->axisRect()->setBackground(QBrush(plot_background));
  style_axis(canvas->xAxis);
  style_axis(canvas->yAxis);

  canvas->plotLayout()->insertRow(0);
  QFont title_font = font();
  title_font.setPointSize(12);
  auto* title = new QCPTextElement(canvas, "Raw output", title_font);
  title->setTextColor(orange);
  canvas->plotLayout()->addElement(0, 0, title);

  labelStyle = {orange, 14};
  set_left_label("voltage");

  connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::close);

  x.resize(point_count);
  y.resize(point_count);
  for (int i = 0; i < point_count; ++i) {
    x[i] = i;
    y[i] = random_value(first_values_highest);
  }

  // The left margin is fixed so the plot does not jump as the numbers change width.
  canvas->axisRect()->setAutoMargins(QCP::msTop | QCP::msRight | QCP::msBottom);
  canvas->axisRect()->setMargins(QMargins(left_axis_width, 0, 0, 0));

  data_line = canvas->addGraph();
  data_line->setPen(QPen(orange));
  redraw();

  timer.setInterval(100);
  connect(&timer, &QTimer::timeout, this, &OutputWindow::update_plot_data);
  timer.start();

  connect(radioButtonFSR, &QRadioButton::clicked, this, &OutputWindow::set_fsr);
  connect(radioButtonGravity, &QRadioButton::clicked, this, &OutputWindow::set_gravity);
  connect(radioButtonAngularVelocity, &QRadioButton::clicked, this,
          &OutputWindow::set_angular_velocity);
  connect(radioButtonLinearAcceleration, &QRadioButton::clicked, this,
          &OutputWindow::set_linear_acceleration);
  connect(radioButtonEulerAngles, &QRadioButton::clicked, this, &OutputWindow::set_euler_angles);
}

void OutputWindow::set_fsr() { set_left_label("voltage"); }
void OutputWindow::set_gravity() { set_left_label("m/s^2"); }
void OutputWindow::set_angular_velocity() { set_left_label("rad/s"); }
void OutputWindow::set_linear_acceleration() { set_left_label("m/s^2"); }
void OutputWindow::set_euler_angles() { set_left_label("deg"); }

void OutputWindow::update_plot_data() {
  x.erase(x.begin());
  x.push_back(x.back() + 1);
  y.erase(y.begin());
  y.push_back(random_value(later_values_highest));
  redraw();
}

void OutputWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  canvas->replot();
}

void OutputWindow::set_left_label(const QString& text) {
  QFont font = canvas->yAxis->labelFont();
  font.setPixelSize(labelStyle.font_pixel_size);
  canvas->yAxis->setLabelFont(font);
  canvas->yAxis->setLabelColor(labelStyle.color);
  canvas->yAxis->setLabel(text);
  if (isVisible()) canvas->replot(QCustomPlot::rpQueuedReplot);
}

// Hands the data to the line and fits the view to it; the drawing itself is skipped
// while the window is hidden (it costs CPU during live tests) and done when it shows.
void OutputWindow::redraw() {
  data_line->setData(as_doubles(x), as_doubles(y), true);
  canvas->rescaleAxes();
  if (isVisible()) canvas->replot(QCustomPlot::rpQueuedReplot);
}

int OutputWindow::random_value(int highest) {
  return std::uniform_int_distribution<int>(0, highest)(random_);
}

}  // namespace vemora
