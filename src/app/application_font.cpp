#include "application_font.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QStringList>
#include <QtGlobal>

namespace vemora {

void use_forms_font_dpi() {
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
    qputenv("QT_FONT_DPI", QByteArray::number(forms_font_dpi));
  }
}

void apply_application_font(QApplication& application) {
  QFont font = QApplication::font();
  font.setFamily(application_font_family);
  font.setFamilies({application_font_family, application_font_fallback});
  // Where the family is missing, the nearest sans-serif font stands in for it.
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(application_font_points);
  application.setFont(font);
}

}  // namespace vemora
