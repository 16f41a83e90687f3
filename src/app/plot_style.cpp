/*
 * Sets pens, brushes and text colours on plot parts the caller owns; nothing here replots, so a
 * change shows at the next replot.
 */
#include "plot_style.h"

#include <qcustomplot.h>

namespace vemora {

void style_plot_background(QCustomPlot* plot) {
  plot->setBackground(QBrush(plot_background));
  plot->axisRect()->setBackground(QBrush(plot_background));
}

void style_axis_lines(QCPAxis* axis) {
  const QPen pen(axis_grey);
  axis->setBasePen(pen);
  axis->setTickPen(pen);
  axis->setSubTickPen(pen);
  axis->setTickLabelColor(axis_grey);
  // Width 0 makes a cosmetic pen, one pixel wide at any scale.
  axis->grid()->setPen(QPen(grid_grey, 0, Qt::DotLine));
}

void style_legend_box(QCPLegend* legend) {
  legend->setBrush(QBrush(QColor(plot_background.red(), plot_background.green(),
                                 plot_background.blue(), 200)));
  legend->setBorderPen(QPen(grid_grey));
  legend->setTextColor(axis_grey);
}

}  // namespace vemora
