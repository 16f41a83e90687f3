#pragma once
// The output graph's plotting widget: a QCustomPlot whose line traces are drawn by the
// widget itself over a kept picture of everything else.
//
// The live graph redraws ten times a second, and between two redraws only the traces
// move: the title, the axes with their numbers, the grid and the legend stay as they
// were. QCustomPlot alone clears and composes its full-size layer buffers and strokes
// every line through QPainter on each redraw, several times the cost of the lines. So
// QCustomPlot draws everything but the traces (replot), the widget keeps that as one
// opaque picture, and a redraw of the traces copies the plot area of the picture to
// the screen and writes the lines' pixels straight into it (pixel_lines.h). A replot,
// for another range, unit or title, makes a new picture.
//
// The traces are QCPGraphs like any others (their data, pen, name and legend entry are
// QCustomPlot's), on a layer that QCustomPlot never draws.
#include <qcustomplot.h>

#include <QColor>
#include <QImage>
#include <vector>

#include "pixel_lines.h"

class QPainter;

namespace vemora {

class SignalPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit SignalPlot(QWidget* parent = nullptr);

  // A new trace on the bottom and left axes, in the legend like any graph.
  QCPGraph* add_trace(const QColor& colour);

  // Draws the traces again over the rest of the plot as it was last replotted.
  void repaint_traces();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void make_picture();
  void draw_traces(QPainter& painter) const;
  PixelPolyline pixels_of(const QCPGraph& trace, const QTransform& to_device) const;

  QCPLayer* traces_layer_ = nullptr;
  std::vector<QCPGraph*> traces_;
  QImage picture_;  // everything but the traces, as QCustomPlot last drew it
  bool picture_stale_ = true;
};

}  // namespace vemora
