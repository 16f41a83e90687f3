#include "model_report_dialog.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vemora {
namespace {

const QColor cell_background(25, 35, 45);
const QColor right_colour(46, 160, 67);  // windows named right
const QColor wrong_colour(215, 72, 48);  // windows taken for another gesture

// `share` of the way from the plain cell colour to `full`.
QColor shade(const QColor& full, double share) {
  const auto mix = [share](int from, int to) {
    return static_cast<int>(from + share * (to - from) + 0.5);
  };
  return {mix(cell_background.red(), full.red()), mix(cell_background.green(), full.green()),
          mix(cell_background.blue(), full.blue())};
}

QTableWidgetItem* fixed_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

QTableWidget* make_table() {
  auto* table = new QTableWidget;
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return table;
}

QStringList names_of(const ModelReport& report) {
  QStringList names;
  for (const std::string& name : report.gestures) names << QString::fromStdString(name);
  return names;
}

}  // namespace

ModelReportDialog::ModelReportDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Model report");
  resize(760, 420);

  summary_ = new QLabel;
  summary_->setWordWrap(true);
  confusion_ = make_table();
  figures_ = make_table();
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

  pushButtonClose = new QPushButton("Close");
  connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pushButtonClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addLayout(tables);
  layout->addLayout(buttons);

  show_no_report("No model has been trained yet.");
}

void ModelReportDialog::show_report(const ModelReport& report) {
  report_ = report;
  summary_->setText(QString("Cross-validated accuracy: %1 (%2 folds of contiguous blocks of "
                            "each gesture's windows, %3 windows)")
                        .arg(QString::fromStdString(percent(report.accuracy())))
                        .arg(report.folds)
                        .arg(report.total()));
  fill_confusion(report);
  fill_figures(report);
}

void ModelReportDialog::show_no_report(const QString& why) {
  report_.reset();
  summary_->setText(why);
  confusion_->clear();
  confusion_->setRowCount(0);
  confusion_->setColumnCount(0);
  figures_->setRowCount(0);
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
  figures_->setRowCount(n);
  figures_->setVerticalHeaderLabels(names_of(report));
  for (int i = 0; i < n; ++i) {
    const auto row = static_cast<std::size_t>(i);
    const std::optional<double> precision = report.precision(row);
    figures_->setItem(i, 0, fixed_item(QString::number(report.windows(row))));
    figures_->setItem(i, 1, fixed_item(QString::fromStdString(percent(report.recall(row)))));
    figures_->setItem(i, 2,
                      fixed_item(precision ? QString::fromStdString(percent(*precision)) : "none"));
  }
}

}  // namespace vemora
