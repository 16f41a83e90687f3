/*
 * Presents the outcome of a motion test as a summary line, a table with a closing overall row, and
 * a bar chart with two bars per gesture. The constructor builds the widgets and an empty chart;
 * each new result then overwrites the text, the cells and the bars. No copy of the result is kept,
 * so what is on display is the only record of it here.
 */
#include "motion_test_dialog.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPen>
#include <QPushButton>
#include <QSharedPointer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

#include "core/model/model_report.h"
#include "plot_style.h"

namespace vemora {
namespace {

// The output graph's first two trace colours.
const QColor completion_colour("#FFA500");
const QColor accuracy_colour("#4FC3F7");

// The order is shared with the cells built in fill_table, and the length sets the table's column
// count. A new column must be added in both places.
const QStringList column_titles = {"Gesture",           "Trials",         "Completed",
                                   "Completion rate",   "Mean selection", "Mean completion",
                                   "Real-time accuracy"};

void style_axis(QCPAxis* axis) {
  style_axis_lines(axis);
  axis->setLabelColor(axis_grey);
}

// The width is in axis units, with gestures 1 apart: two bars take 0.7 and leave about 0.3 between
// neighbouring gestures.
QCPBars* make_bars(QCustomPlot* plot, const QColor& colour, const QString& name) {
  auto* bars = new QCPBars(plot->xAxis, plot->yAxis);  // owned by the plot
  bars->setName(name);
  bars->setPen(Qt::NoPen);
  bars->setBrush(colour);
  bars->setWidth(0.35);
  return bars;
}

QTableWidgetItem* fixed_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

QString percent_text(double share) { return QString::fromStdString(percent(share)); }

// A mean without a value shows as "-" rather than as zero seconds; 1.234 shows as "1.23 s".
QString seconds_text(const std::optional<double>& seconds) {
  return seconds ? QString("%1 s").arg(*seconds, 0, 'f', 2) : QString("-");
}

}  // namespace

MotionTestDialog::MotionTestDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Motion Test");
  resize(820, 460);

  summary_ = new QLabel("No Motion Test has run yet.");
  summary_->setWordWrap(true);

  table_ = new QTableWidget(0, static_cast<int>(column_titles.size()));
  table_->setHorizontalHeaderLabels(column_titles);
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  // The figures as wide as their titles, the gesture names taking the rest of the width.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Must follow the call for the whole header, which sets the mode of each column and would undo
  // this one.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // As tall as its rows: the plot below takes the rest of the height.
  table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

  make_plot();

  pushButtonClose = new QPushButton("Close");
  connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pushButtonClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(table_);
  layout->addWidget(plot_, 1);
  layout->addLayout(buttons);
}

void MotionTestDialog::make_plot() {
  plot_ = new QCustomPlot;
  plot_->setMinimumHeight(200);
  style_plot_background(plot_);
  style_axis(plot_->xAxis);
  style_axis(plot_->yAxis);
  plot_->xAxis->grid()->setVisible(false);
  plot_->yAxis->setLabel("%");
  // The 5 above 100 keeps the top of a full bar clear of the plot's edge.
  plot_->yAxis->setRange(0.0, 105.0);

  completion_bars_ = make_bars(plot_, completion_colour, "Completion rate");
  accuracy_bars_ = make_bars(plot_, accuracy_colour, "Real-time accuracy");
  // Side by side at each gesture rather than stacked: both are shares of 100 %.
  auto* group = new QCPBarsGroup(plot_);
  // Absolute spacing is in pixels, so the gap within a pair stays 2 pixels at any window width.
  group->setSpacingType(QCPBarsGroup::stAbsolute);
  group->setSpacing(2);
  // The order of joining the group is the order from left to right: completion, then accuracy.
  completion_bars_->setBarsGroup(group);
  accuracy_bars_->setBarsGroup(group);

  plot_->legend->setVisible(true);
  style_legend_box(plot_->legend);
  // A row of its own under the plot: inside it, it would cover the top of full bars.
  plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  // take() releases the legend from the inset layout without deleting it; the plot's main layout
  // then holds it in row 1, below the axis rectangle in row 0.
  plot_->axisRect()->insetLayout()->take(plot_->legend);
  plot_->plotLayout()->addElement(1, 0, plot_->legend);
  // Next to the default factor of 1 this is almost nothing, so the legend's row gets just the
  // height it needs and the chart the rest.
  plot_->plotLayout()->setRowStretchFactor(1, 0.001);
  plot_->legend->setMargins(QMargins(4, 2, 4, 2));
}

// The first of the text lines serves as the summary, so motion_test_lines must return at least
// one.
void MotionTestDialog::show_result(const MotionTestResult& result) {
  const std::vector<std::string> lines = motion_test_lines(result);
  summary_->setText(QString::fromStdString(lines.front()));
  fill_table(result);
  fill_plot(result);
}

QString MotionTestDialog::summary() const { return summary_->text(); }

void MotionTestDialog::fill_table(const MotionTestResult& result) {
  // Pointers into the result avoid copying the summaries and are used only during this call. The
  // overall summary goes last: two gestures give three rows.
  std::vector<const MotionSummary*> rows;
  for (const MotionSummary& gesture : result.per_gesture) rows.push_back(&gesture);
  rows.push_back(&result.overall);
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const MotionSummary& summary = *rows[static_cast<std::size_t>(row)];
    const QStringList cells = {
        QString::fromStdString(summary.gesture),      QString::number(summary.trials),
        QString::number(summary.completed),           percent_text(summary.completion_rate()),
        seconds_text(summary.mean_selection_seconds), seconds_text(summary.mean_completion_seconds),
        percent_text(summary.realtime_accuracy())};
    for (int column = 0; column < cells.size(); ++column) {
      table_->setItem(row, column, fixed_item(cells[column]));
    }
  }
  // The overall row stands apart from the gestures above it.
  QFont bold = table_->font();
  bold.setBold(true);
  const int overall = table_->rowCount() - 1;
  // item() would return null for a cell never set. Here each column has one, because the loop
  // above sets as many cells per row as there are titles.
  for (int column = 0; column < table_->columnCount(); ++column) {
    table_->item(overall, column)->setFont(bold);
  }
}

// Draws the gestures only; the overall figures appear in the table alone.
void MotionTestDialog::fill_plot(const MotionTestResult& result) {
  QVector<double> keys;
  QVector<double> completion;
  QVector<double> accuracy;
  // A fresh ticker each time, so no gesture name from an earlier result stays on the axis.
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  for (const MotionSummary& gesture : result.per_gesture) {
    // Taken before the key is appended, so keys run 1, 2, 3 and are already ascending, as the
    // setData calls below promise.
    const double key = static_cast<double>(keys.size() + 1);
    keys << key;
    completion << 100.0 * gesture.completion_rate();
    accuracy << 100.0 * gesture.realtime_accuracy();
    ticker->addTick(key, QString::fromStdString(gesture.gesture));
  }
  completion_bars_->setData(keys, completion, true);
  accuracy_bars_->setData(keys, accuracy, true);
  plot_->xAxis->setTicker(ticker);
  // Three gestures give 0.4 to 3.6. The first pair of bars reaches from about 0.65 to 1.35, so it
  // stays clear of the left edge, and likewise at the right.
  plot_->xAxis->setRange(0.4, static_cast<double>(keys.size()) + 0.6);
  plot_->replot();
}

}  // namespace vemora
