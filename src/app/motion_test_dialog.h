#pragma once
// The "Motion Test" dialog: the figures of the last Motion Test. A table has a row per
// gesture and one overall (trials, completed, completion rate, mean selection and
// completion times, real-time accuracy); beside it a bar chart sets each gesture's
// completion rate against its real-time accuracy, which tells at a glance whether a
// gesture fails for being slow (accurate but seldom completed) or for being confused.
#include <QDialog>

#include "core/control/motion_test.h"

class QCPBars;
class QCustomPlot;
class QLabel;
class QPushButton;
class QTableWidget;

namespace vemora {

class MotionTestDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MotionTestDialog(QWidget* parent = nullptr);

  void show_result(const MotionTestResult& result);

  QString summary() const;
  QTableWidget* figures() const { return table_; }
  QCustomPlot* plot() const { return plot_; }
  // The bars in percent, one per gesture in the table's order.
  QCPBars* completion_bars() const { return completion_bars_; }
  QCPBars* accuracy_bars() const { return accuracy_bars_; }

  QPushButton* pushButtonClose = nullptr;  // hides the dialog

 private:
  void make_plot();
  void fill_table(const MotionTestResult& result);
  void fill_plot(const MotionTestResult& result);

  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  QCustomPlot* plot_ = nullptr;
  QCPBars* completion_bars_ = nullptr;
  QCPBars* accuracy_bars_ = nullptr;
};

}  // namespace vemora
