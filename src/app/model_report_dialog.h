#pragma once
// The "Model report" dialog (View menu): how well the current model generalises, as the
// cross-validation after its training estimated it. The confusion matrix is a coloured
// grid (rows: true gesture, columns: predicted; each cell shows its count and is shaded
// by its share of the row), beside it the per-gesture recall and precision.
//
// Below them, what an operator needs to set the live post-processing: the error and
// rejection rates of the held-out windows against the rejection threshold (a plot), the
// instability and accuracy for each vote length, and each fold's accuracy beside that of
// a linear discriminant baseline.
//
// It shows only the report of the current model: a new training or Reset data clears it
// at once, and while the cross-validation runs it says so.
#include <QDialog>
#include <QString>
#include <optional>

#include "core/model/model_report.h"

class QCustomPlot;
class QLabel;
class QPushButton;
class QTableWidget;

namespace vemora {

class ModelReportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ModelReportDialog(QWidget* parent = nullptr);

  // The report of the current model.
  void show_report(const ModelReport& report);
  // No report for the current model, and why (not trained, being made, too few windows).
  void show_no_report(const QString& why);

  QString summary() const;
  bool has_report() const { return report_.has_value(); }
  QTableWidget* confusion_grid() const { return confusion_; }
  QTableWidget* gesture_figures() const { return figures_; }
  // Graph 0: the error rate, graph 1: the rejection rate, in percent, against the threshold.
  QCustomPlot* threshold_plot() const { return threshold_plot_; }
  QTableWidget* vote_figures() const { return votes_; }
  QTableWidget* fold_figures() const { return folds_; }

  QPushButton* pushButtonClose = nullptr;  // hides the dialog

 private:
  void fill_confusion(const ModelReport& report);
  void fill_figures(const ModelReport& report);
  void fill_threshold_plot(const ModelReport& report);
  void fill_votes(const ModelReport& report);
  void fill_folds(const ModelReport& report);
  void clear_control_figures();

  std::optional<ModelReport> report_;
  QLabel* summary_ = nullptr;
  QTableWidget* confusion_ = nullptr;
  QTableWidget* figures_ = nullptr;
  QCustomPlot* threshold_plot_ = nullptr;
  QTableWidget* votes_ = nullptr;
  QTableWidget* folds_ = nullptr;
};

}  // namespace vemora
