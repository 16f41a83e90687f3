#pragma once
// The program's dark look: Qt's Fusion style with a dark slate palette and a few rules
// of our own, applied to the whole application.
class QApplication;

namespace vemora {

void apply_dark_style(QApplication& application);

}  // namespace vemora
