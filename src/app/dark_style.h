#pragma once
// The program's dark look: Qt's Fusion style with a dark slate palette, applied to the
// whole application. It leaves fonts alone: every widget keeps the size its form gives
// it or inherits from its parent.
class QApplication;

namespace vemora {

void apply_dark_style(QApplication& application);

}  // namespace vemora
