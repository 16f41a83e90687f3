#include "about_window.h"

#include <QPixmap>

#include "core/version.h"
#include "dirs.h"

namespace vemora {

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  setWindowTitle("About");

  // Read once, now; a missing logo leaves the corner empty rather than the placeholder.
  const QPixmap logo(DIRS.logo);
  if (logo.isNull()) {
    labelLogo->clear();
  } else {
    labelLogo->setPixmap(logo);
  }
  labelLogo->setScaledContents(true);

  connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
  label_5->setText(QString::fromUtf8(program_version.data(), static_cast<int>(program_version.size())));
}

}  // namespace vemora
