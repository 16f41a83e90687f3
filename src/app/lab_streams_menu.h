#pragma once
// The Control menu's "Lab Streaming Layer outlets" entry: a checkable action that opens
// and closes the window's outlets (core/lab_streams). VEMORA_LSL=1 in the environment
// opens them at the start. A build without liblsl shows the entry disabled, saying so.
#include <QMenu>

namespace vemora {

class MainWindow;

void add_lab_streams_action(MainWindow& window, QMenu& menu);

}  // namespace vemora
