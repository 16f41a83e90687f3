/*
 * Builds a form of four spin boxes, filled from a default MotionTestChoice, and turns their values
 * back into such a choice on request. choice() reads the boxes as they stand, whether Start or
 * Cancel closed the dialog, so the caller has to check the dialog's result first.
 */
#include "motion_test_setup_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

namespace vemora {
namespace {

QDoubleSpinBox* seconds_box(double value, double lowest, double highest) {
  auto* box = new QDoubleSpinBox;
  // The range comes before the value, because a spin box clamps what it is given to the range it
  // has at that moment.
  box->setRange(lowest, highest);
  box->setDecimals(1);
  box->setSingleStep(0.5);
  box->setSuffix(" s");
  box->setValue(value);
  return box;
}

std::chrono::milliseconds milliseconds_of(const QDoubleSpinBox& box) {
  // Rounded, not truncated: tenths of a second are inexact in binary, and a product just under a
  // whole number would lose a millisecond. 2.5 s gives 2500.
  return std::chrono::milliseconds(std::llround(box.value() * 1000.0));
}

}  // namespace

MotionTestSetupDialog::MotionTestSetupDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Motion Test");
  const MotionTestChoice defaults;
  trials_ = new QSpinBox;
  trials_->setRange(1, 20);
  trials_->setValue(static_cast<int>(defaults.settings.trials_per_gesture));
  time_limit_ = seconds_box(
      std::chrono::duration<double>(defaults.settings.time_limit).count(), 1.0, 60.0);
  completion_ = new QSpinBox;
  completion_->setRange(1, 500);
  completion_->setValue(static_cast<int>(defaults.settings.completion_decisions));
  count_in_ = seconds_box(std::chrono::duration<double>(defaults.count_in).count(), 0.0, 10.0);

  // The boxes are made without a parent; adding them to the dialog's own layout makes the dialog
  // their owner.
  auto* form = new QFormLayout(this);
  form->addRow("Trials per gesture", trials_);
  form->addRow("Time limit of a trial", time_limit_);
  form->addRow("Correct decisions to complete", completion_);
  form->addRow("Count-in", count_in_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Start");
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

MotionTestChoice MotionTestSetupDialog::choice() const {
  MotionTestChoice choice;
  choice.settings.trials_per_gesture = static_cast<std::size_t>(trials_->value());
  choice.settings.time_limit = milliseconds_of(*time_limit_);
  choice.settings.completion_decisions = static_cast<std::size_t>(completion_->value());
  choice.count_in = milliseconds_of(*count_in_);
  return choice;
}

}  // namespace vemora
