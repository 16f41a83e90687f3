#pragma once
// Asks the operator for a Motion Test's settings before it starts: trials per gesture,
// the time limit of a trial, the correct decisions that complete it, and the count-in.
#include <QDialog>
#include <optional>

#include "motion_test_run.h"

class QSpinBox;
class QDoubleSpinBox;

namespace vemora {

class MotionTestSetupDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MotionTestSetupDialog(QWidget* parent = nullptr);

  MotionTestChoice choice() const;

 private:
  QSpinBox* trials_ = nullptr;
  QDoubleSpinBox* time_limit_ = nullptr;
  QSpinBox* completion_ = nullptr;
  QDoubleSpinBox* count_in_ = nullptr;
};

}  // namespace vemora
