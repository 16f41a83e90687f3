#pragma once
// The look every plot of the program shares, so that the output graph and the report
// dialogs read alike: a dark slate plot, axes and numbers in a light grey, a dotted grid,
// a translucent legend box.
#include <QColor>

class QCPAxis;
class QCPLegend;
class QCustomPlot;

namespace vemora {

inline const QColor plot_background(25, 35, 45);
inline const QColor axis_grey(170, 176, 184);
inline const QColor grid_grey(60, 72, 84);

// The plot and its axis rectangle on the slate.
void style_plot_background(QCustomPlot* plot);
// Axis line, ticks and tick numbers in axis grey; the axis's grid dotted in grid grey.
void style_axis_lines(QCPAxis* axis);
// The legend's box: translucent slate, a grid-grey border, text in axis grey.
void style_legend_box(QCPLegend* legend);

}  // namespace vemora
