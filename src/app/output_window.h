#pragma once
// The output graph window: one orange trace that scrolls ten points a second on a dark
// slate plot, and a row of radio buttons that choose the unit written on the left axis.
// The trace comes from a random source of its own, not from the armband.
#include <QColor>
#include <QDialog>
#include <QTimer>
#include <random>
#include <vector>

#include "ui_output_window.h"

class QCPGraph;

namespace vemora {

// How the left-axis label is drawn.
struct AxisLabelStyle {
  QColor color;
  int font_pixel_size = 0;
};

class OutputWindow : public QDialog, public Ui_Dialog {
  Q_OBJECT

 public:
  static constexpr int point_count = 100;

  explicit OutputWindow(QWidget* parent = nullptr);

  // Unit handlers, one per radio button: each sets the left-axis label and nothing else.
  void set_fsr();
  void set_gravity();
  void set_angular_velocity();
  void set_linear_acceleration();
  void set_euler_angles();

  // Advances the trace by one point; the view is fitted to the data anew.
  void update_plot_data();

  AxisLabelStyle labelStyle;
  std::vector<int> x;  // always point_count consecutive integers, ascending
  std::vector<int> y;
  QCPGraph* data_line = nullptr;
  QTimer timer;  // 100 ms; no parent, owned here, runs for the window's whole life

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void set_left_label(const QString& text);
  void redraw();
  int random_value(int highest);

  std::mt19937 random_;
};

}  // namespace vemora
