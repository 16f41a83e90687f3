#pragma once
// The About dialog: names the software, its version, what it was made with, its licence
// state and a support contact, with the logo in the lower left corner.
#include <QDialog>

#include "ui_about_window.h"

namespace vemora {

class AboutWindow : public QDialog, public Ui_About {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);
};

}  // namespace vemora
