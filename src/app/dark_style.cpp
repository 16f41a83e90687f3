#include "dark_style.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyleFactory>

namespace vemora {
namespace {

// Slate tones that sit well beside the picture frame (rgb 25, 35, 45) and the orange
// trace of the output graph.
QPalette dark_palette() {
  const QColor window(38, 44, 52);
  const QColor base(28, 33, 40);
  const QColor button(50, 57, 67);
  const QColor text(225, 228, 232);
  const QColor muted(120, 126, 134);
  const QColor accent(255, 165, 0);

  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, button);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, muted);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(255, 80, 80));
  palette.setColor(QPalette::Link, accent);
  palette.setColor(QPalette::Highlight, accent);
  palette.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
  palette.setColor(QPalette::Light, QColor(70, 78, 90));
  palette.setColor(QPalette::Midlight, QColor(60, 67, 78));
  palette.setColor(QPalette::Mid, QColor(44, 50, 59));
  palette.setColor(QPalette::Dark, QColor(22, 26, 31));
  palette.setColor(QPalette::Shadow, QColor(10, 12, 15));

  // Greyed controls of a disabled page must read as inert at a glance.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
  palette.setColor(QPalette::Disabled, QPalette::Text, muted);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
  palette.setColor(QPalette::Disabled, QPalette::Button, QColor(42, 48, 56));
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor(33, 38, 45));
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(90, 90, 90));
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText, muted);
  return palette;
}

}  // namespace

void apply_dark_style(QApplication& application) {
  application.setStyle(QStyleFactory::create("Fusion"));
  application.setPalette(dark_palette());
  // No application-wide style sheet: with one, Qt's style-sheet style gives every widget
  // that sets no font of its own the application's font instead of its parent's, and the
  // forms' 12 pt texts shrink to the default 9 pt. The palette carries the whole look
  // (tool tips included), and Fusion centres the progress bar's text by itself.
  application.setStyleSheet(QString());
}

}  // namespace vemora
