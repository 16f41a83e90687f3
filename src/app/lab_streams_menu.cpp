/*
 * Adds a checkable entry whose check mark follows what LabStreams::set_enabled reports, not what
 * was clicked. The window's lab_streams must exist before the call when LSL is available, since it
 * is dereferenced here.
 */
#include "lab_streams_menu.h"

#include <QAction>
#include <QSignalBlocker>

#include "core/console.h"
#include "mainwindow.h"

namespace vemora {

void add_lab_streams_action(MainWindow& window, QMenu& menu) {
  QAction* action = menu.addAction("&Lab Streaming Layer outlets");
  action->setObjectName("actionLab_streams");
  action->setCheckable(true);
  const bool asked = qEnvironmentVariable(LabStreams::environment_variable) == "1";
  if (!LabStreams::available()) {
    action->setText("This build has no LSL");
    action->setEnabled(false);
    if (asked) {
      console::print("{}=1 is set, but this build has no LSL: no outlets are opened.",
                     LabStreams::environment_variable);
    }
    return;
  }
  LabStreams& streams = *window.lab_streams;
  QObject::connect(action, &QAction::toggled, &window, [&streams, action](bool on) {
    // An outlet that could not be opened leaves the entry unchecked.
    const bool result = streams.set_enabled(on);
    if (result != on) {
      // Without the blocker, setChecked would emit toggled and call set_enabled a second time.
      const QSignalBlocker quiet(action);
      action->setChecked(result);
    }
  });
  // Comes after the connect, so that checking the entry runs the handler and opens the outlets.
  if (asked) action->setChecked(true);
}

}  // namespace vemora
