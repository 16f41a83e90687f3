/*
 * Builds a dialog that presents a model's cross-validation figures as a confusion grid, a
 * per-gesture table, a threshold plot and tables for vote lengths and folds. The constructor
 * creates the widgets once and ends in the empty state; after that, showing a report or clearing
 * it only changes their contents. A report is copied into the dialog and then passed through one
 * fill step for each view, and clearing drops the copy and empties the same views. Cells are
 * created anew at each fill and handed to their table, which owns them and deletes the ones they
 * replace.
 */
#include "model_report_dialog.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/control/control_settings.h"
#include "plot_style.h"

namespace vemora {
namespace {

// An alias of the plot background, so a cell with a share of 0 has the same colour as the plot.
const QColor& cell_background = plot_background;
const QColor right_colour(46, 160, 67);  // windows named right
const QColor wrong_colour(215, 72, 48);  // windows taken for another gesture
const QColor rejected_colour(79, 195, 247);
constexpr double smallest_error_axis = 5.0;  // percent: a near-perfect model still shows a scale

// `share` of the way from the plain cell colour to `full`.
QColor shade(const QColor& full, double share) {
  // The added 0.5 turns the cast's truncation into rounding: from 20 to 100 at a share of 0.25
  // gives 40.5, stored as 40. The share must lie in 0 to 1, or a channel could leave the range
  // between the two colours.
  const auto mix = [share](int from, int to) {
    return static_cast<int>(from + share * (to - from) + 0.5);
  };
  return {mix(cell_background.red(), full.red()), mix(cell_background.green(), full.green()),
          mix(cell_background.blue(), full.blue())};
}

// Enabled is the only flag, so the cell can be neither selected nor edited but is not drawn greyed
// out. The item has no owner until the caller passes it to setItem.
QTableWidgetItem* fixed_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

// Made without a parent: the table gets one when the layout holding it is installed in the dialog.
QTableWidget* make_table() {
  auto* table = new QTableWidget;
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return table;
}

// The label takes the colour of the graph that the axis measures, so a reader can tell which of
// the two scales belongs to which line.
void style_axis(QCPAxis* axis, const QColor& label_colour) {
  style_axis_lines(axis);
  axis->setLabelColor(label_colour);
}

// Error rate (graph 0, left axis) and rejected share (graph 1, right axis) against the
// threshold, each with an axis of its own: errors are a few percent where rejections run
// to all. Dotted lines mark the thresholds a live test offers.
QCustomPlot* make_threshold_plot() {
  auto* plot = new QCustomPlot;
  plot->setMinimumHeight(240);
  style_plot_background(plot);
  style_axis(plot->xAxis, axis_grey);
  style_axis(plot->yAxis, wrong_colour);
  style_axis(plot->yAxis2, rejected_colour);
  // Grid lines come from the left axis alone; a second set at other heights would make both scales
  // hard to read.
  plot->yAxis2->grid()->setVisible(false);
  // The right axis is hidden by default in QCustomPlot.
  plot->yAxis2->setVisible(true);
  plot->xAxis->setLabel("Rejection threshold (margin)");
  plot->yAxis->setLabel("Error rate (%)");
  plot->yAxis2->setLabel("Rejected (%)");
  // Fixed, as a share cannot leave 0 to 100. The left axis is scaled anew for each report in
  // fill_threshold_plot.
  plot->yAxis2->setRange(0.0, 100.0);

  // The order of the two addGraph calls matters: it makes the error rate graph(0) and the rejected
  // share graph(1), the indices by which fill_threshold_plot finds them.
  QCPGraph* error = plot->addGraph(plot->xAxis, plot->yAxis);
  error->setName("Error rate of the accepted windows");
  error->setPen(QPen(wrong_colour, 2));
  error->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
  QCPGraph* rejected = plot->addGraph(plot->xAxis, plot->yAxis2);
  rejected->setName("Rejected windows");
  rejected->setPen(QPen(rejected_colour, 2));
  rejected->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));

  for (const double offered : rejection_thresholds) {
    auto* mark = new QCPItemStraightLine(plot);
    mark->setPen(QPen(axis_grey, 0, Qt::DotLine));
    // The line runs without end through both points. They differ only in y, so it is vertical and
    // spans the full height whatever range the error axis is given later.
    mark->point1->setCoords(offered, 0.0);
    mark->point2->setCoords(offered, 1.0);
  }
  plot->legend->setVisible(true);
  style_legend_box(plot->legend);
  // Index 0 of the inset layout is the legend, which QCustomPlot places there itself.
  plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  return plot;
}

QString percent_text(double share) { return QString::fromStdString(percent(share)); }

// Keeps the order of the report's classes, so label i belongs to row or column i of the tables.
QStringList names_of(const ModelReport& report) {
  QStringList names;
  for (const std::string& name : report.gestures) names << QString::fromStdString(name);
  return names;
}

}  // namespace

ModelReportDialog::ModelReportDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Model report");
  resize(980, 800);

  summary_ = new QLabel;
  summary_->setWordWrap(true);
  confusion_ = make_table();
  figures_ = make_table();
  // The columns of this table, and of the vote and fold tables below, are fixed here, so clearing
  // them only has to remove rows. The confusion grid has as many columns as the report has classes
  // and is sized with each report.
  figures_->setColumnCount(3);
  figures_->setHorizontalHeaderLabels({"Windows", "Recall", "Precision"});

  auto* matrix_title = new QLabel("Confusion matrix (rows: true gesture, columns: predicted)");
  auto* figures_title = new QLabel("Per gesture");
  auto* matrix_column = new QVBoxLayout;
  matrix_column->addWidget(matrix_title);
  matrix_column->addWidget(confusion_);
  auto* figures_column = new QVBoxLayout;
  figures_column->addWidget(figures_title);
  figures_column->addWidget(figures_);
  auto* tables = new QHBoxLayout;
  tables->addLayout(matrix_column, 3);
  tables->addLayout(figures_column, 2);

  threshold_plot_ = make_threshold_plot();
  votes_ = make_table();
  votes_->setColumnCount(2);
  votes_->setHorizontalHeaderLabels({"Instability", "Accuracy"});
  folds_ = make_table();
  folds_->setColumnCount(2);
  folds_->setHorizontalHeaderLabels({"SVM", "LDA"});

  auto* plot_column = new QVBoxLayout;
  plot_column->addWidget(new QLabel("Rejection threshold (held-out windows)"));
  plot_column->addWidget(threshold_plot_, 1);
  auto* votes_column = new QVBoxLayout;
  votes_column->addWidget(new QLabel("Vote length (no rejection)"));
  votes_column->addWidget(votes_, 1);
  auto* folds_column = new QVBoxLayout;
  folds_column->addWidget(new QLabel("Accuracy per fold: SVM, linear discriminant"));
  folds_column->addWidget(folds_, 1);
  auto* control = new QHBoxLayout;
  control->addLayout(plot_column, 5);
  control->addLayout(votes_column, 2);
  control->addLayout(folds_column, 2);
  auto* control_hint = new QLabel(
      "Error rate: share of the accepted windows named wrong. Rejected: share of the windows "
      "whose confidence is below the threshold (they decide no gesture). Instability: share of "
      "decisions that differ from the one before while one gesture is held. The dotted lines "
      "mark the thresholds offered for a live test.");
  control_hint->setWordWrap(true);

  pushButtonClose = new QPushButton("Close");
  connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pushButtonClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addLayout(tables, 2);
  layout->addLayout(control, 3);
  layout->addWidget(control_hint);
  layout->addLayout(buttons);

  // Last, because it writes to the summary, the tables and the plot, which must all exist by now.
  show_no_report("No model has been trained yet.");
}

// Replaces the earlier report completely, as each fill step resizes its table or resets its
// graphs. The dialog keeps its own copy, so has_report() turns true and the caller's report need
// not outlive the call.
void ModelReportDialog::show_report(const ModelReport& report) {
  report_ = report;
  summary_->setText(QString("Cross-validated accuracy: %1 (%2 folds of contiguous blocks of "
                            "each gesture's windows, %3 windows)")
                        .arg(QString::fromStdString(percent(report.accuracy())))
                        .arg(report.folds)
                        .arg(report.total()));
  fill_confusion(report);
  fill_figures(report);
  fill_threshold_plot(report);
  fill_votes(report);
  fill_folds(report);
}

// The reverse of show_report: has_report() turns false and the reason takes the place of the
// accuracy line, so no figure of an earlier model stays beside it.
void ModelReportDialog::show_no_report(const QString& why) {
  report_.reset();
  summary_->setText(why);
  // clear() also removes the gesture names in the headers, which belong to the old model.
  confusion_->clear();
  confusion_->setRowCount(0);
  confusion_->setColumnCount(0);
  figures_->setRowCount(0);
  clear_control_figures();
}

QString ModelReportDialog::summary() const { return summary_->text(); }

void ModelReportDialog::fill_confusion(const ModelReport& report) {
  const int n = static_cast<int>(report.class_count());
  confusion_->clear();
  confusion_->setRowCount(n);
  confusion_->setColumnCount(n);
  confusion_->setHorizontalHeaderLabels(names_of(report));
  confusion_->setVerticalHeaderLabels(names_of(report));
  for (int i = 0; i < n; ++i) {
    const auto row = static_cast<std::size_t>(i);
    const std::size_t windows = report.windows(row);
    for (int j = 0; j < n; ++j) {
      const auto column = static_cast<std::size_t>(j);
      const std::size_t count = report.count(row, column);
      // A gesture without windows has a row sum of 0; dividing by it would give NaN, which shade
      // could not turn into a colour. Otherwise, with 40 windows of a gesture, 30 named right give
      // 0.75 on the diagonal and 10 taken for another give 0.25 in that column.
      const double share = windows == 0 ? 0.0 : static_cast<double>(count) / windows;
      auto* item = fixed_item(QString::number(count));
      item->setBackground(shade(i == j ? right_colour : wrong_colour, share));
      item->setForeground(QColor(235, 238, 242));
      confusion_->setItem(i, j, item);
    }
  }
}

void ModelReportDialog::fill_figures(const ModelReport& report) {
  const int n = static_cast<int>(report.class_count());
  // Set before the cells are filled, as setItem needs an existing row. It also drops surplus rows
  // when the new model has fewer gestures.
  figures_->setRowCount(n);
  figures_->setVerticalHeaderLabels(names_of(report));
  for (int i = 0; i < n; ++i) {
    const auto row = static_cast<std::size_t>(i);
    // Precision may have no value; the cell then reads "none", which cannot be mistaken for a
    // precision of 0.
    const std::optional<double> precision = report.precision(row);
    figures_->setItem(i, 0, fixed_item(QString::number(report.windows(row))));
    figures_->setItem(i, 1, fixed_item(QString::fromStdString(percent(report.recall(row)))));
    figures_->setItem(i, 2,
                      fixed_item(precision ? QString::fromStdString(percent(*precision)) : "none"));
  }
}

// Turns the curve's shares into percent and fits the axes to it. The points must come in ascending
// order of threshold: the graphs are told that the data is sorted, and the first and last points
// become the ends of the x axis. With an empty curve the x range stays as it was.
void ModelReportDialog::fill_threshold_plot(const ModelReport& report) {
  QVector<double> thresholds;
  QVector<double> errors;
  QVector<double> rejected;
  double highest_error = 0.0;
  for (const ThresholdPoint& point : report.threshold_curve) {
    thresholds << point.threshold;
    // Where every window is rejected there is no error rate: a gap in the line.
    errors << (point.error_rate ? 100.0 * *point.error_rate
                                : std::numeric_limits<double>::quiet_NaN());
    if (point.error_rate) highest_error = std::max(highest_error, 100.0 * *point.error_rate);
    rejected << 100.0 * point.rejection_rate;
  }
  threshold_plot_->graph(0)->setData(thresholds, errors, true);
  threshold_plot_->graph(1)->setData(thresholds, rejected, true);
  if (!thresholds.isEmpty())
    threshold_plot_->xAxis->setRange(thresholds.front(), thresholds.back());
  // A tenth of headroom above the highest error, but never less than the smallest axis: a highest
  // error of 8 % gives a top of 8.8, one of 2 % gives 5 rather than 2.2.
  threshold_plot_->yAxis->setRange(0.0, std::max(smallest_error_axis, 1.1 * highest_error));
  // Queued, so the drawing waits for the event loop and several requests in a row cost one replot.
  threshold_plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ModelReportDialog::fill_votes(const ModelReport& report) {
  const int n = static_cast<int>(report.votes.size());
  votes_->setRowCount(n);
  QStringList lengths;
  for (int v = 0; v < n; ++v) {
    const VotePoint& point = report.votes[static_cast<std::size_t>(v)];
    // A vote over a single window decides nothing beyond that window, so length 1 is labelled as
    // no vote.
    lengths << (point.vote_length > 1 ? QString("Vote of %1").arg(point.vote_length)
                                      : QString("No vote"));
    votes_->setItem(v, 0, fixed_item(percent_text(point.instability)));
    votes_->setItem(v, 1, fixed_item(percent_text(point.accuracy)));
  }
  votes_->setVerticalHeaderLabels(lengths);
}

// A row per fold, then one over all the held-out windows.
void ModelReportDialog::fill_folds(const ModelReport& report) {
  // The SVM's accuracies set the number of rows: 5 folds give 6 rows, indices 0 to 4 for the folds
  // and 5 for "All".
  const std::size_t folds = report.fold_accuracy.size();
  folds_->setRowCount(static_cast<int>(folds) + 1);
  QStringList rows;
  for (std::size_t f = 0; f < folds; ++f) {
    const int row = static_cast<int>(f);
    rows << QString("Fold %1").arg(f + 1);
    folds_->setItem(row, 0, fixed_item(percent_text(report.fold_accuracy[f])));
    // The baseline's list may be shorter than the SVM's; the size check keeps the read inside it
    // and the missing folds show "none".
    folds_->setItem(
        row, 1,
        fixed_item(f < report.lda_fold_accuracy.size() ? percent_text(report.lda_fold_accuracy[f])
                                                       : QString("none")));
  }
  rows << "All";
  folds_->setItem(static_cast<int>(folds), 0, fixed_item(percent_text(report.accuracy())));
  folds_->setItem(static_cast<int>(folds), 1, fixed_item(percent_text(report.lda_accuracy)));
  folds_->setVerticalHeaderLabels(rows);
}

// Removes the points and rows only. The graphs, the axes with their last ranges, the dotted
// threshold marks and the column headings stay for the next report.
void ModelReportDialog::clear_control_figures() {
  for (int g = 0; g < threshold_plot_->graphCount(); ++g)
    threshold_plot_->graph(g)->data()->clear();
  threshold_plot_->replot(QCustomPlot::rpQueuedReplot);
  votes_->setRowCount(0);
  folds_->setRowCount(0);
}

}  // namespace vemora
