/*
 * Builds the menu in code and wires its entries to the MainWindow. The two post-processing
 * submenus are exclusive groups: a pick fetches the window's current ControlSettings, changes one
 * field and hands the whole back, so a choice in one submenu leaves the other's setting as it was.
 * Which entries start checked is fixed here, not read from the window, so it has to agree with the
 * settings the window starts with.
 */
#include "control_menu.h"

#include <fmt/format.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <functional>
#include <optional>

#include "core/control/control_settings.h"
#include "lab_streams_menu.h"
#include "mainwindow.h"

namespace vemora {
namespace {

// A checkable action in an exclusive group; `choose` runs when it is picked.
QAction* add_choice(QMenu& menu, QActionGroup& group, const QString& text, bool checked,
                    std::function<void()> choose) {
  QAction* action = menu.addAction(text);
  action->setCheckable(true);
  action->setChecked(checked);
  group.addAction(action);
  // Connected to triggered, not toggled: setChecked and the group's unchecking of a sibling do not
  // emit it, so one pick runs one `choose`.
  QObject::connect(action, &QAction::triggered, &menu, [choose = std::move(choose)] { choose(); });
  return action;
}

void add_vote_menu(MainWindow& window, QMenu& control) {
  QMenu* menu = control.addMenu("Majority &vote");
  menu->setObjectName("menuMajorityVote");
  auto* group = new QActionGroup(menu);
  for (const std::size_t length : vote_lengths) {
    // A vote over one decision is that decision itself, so length 1 reads "Off"; a length of 5
    // would read "Over 5 decisions".
    const QString text = length == 1 ? QString("Off")
                                     : QString::fromStdString(fmt::format("Over {} decisions", length));
    add_choice(*menu, *group, text, length == 1, [&window, length] {
      ControlSettings settings = window.control_settings();
      settings.vote_length = length;
      window.set_control_settings(settings);
    });
  }
}

void add_rejection_menu(MainWindow& window, QMenu& control) {
  QMenu* menu = control.addMenu("&Rejection");
  menu->setObjectName("menuRejection");
  auto* group = new QActionGroup(menu);
  // Off empties the optional rather than storing a threshold of 0.
  add_choice(*menu, *group, "Off", true, [&window] {
    ControlSettings settings = window.control_settings();
    settings.reject_below.reset();
    window.set_control_settings(settings);
  });
  for (const double threshold : rejection_thresholds) {
    const QString text =
        QString::fromStdString(fmt::format("Below margin {}", threshold));
    add_choice(*menu, *group, text, false, [&window, threshold] {
      ControlSettings settings = window.control_settings();
      settings.reject_below = threshold;
      window.set_control_settings(settings);
    });
  }
}

}  // namespace

void add_control_menu(MainWindow& window) {
  auto* control = new QMenu("&Control", window.menubar);
  control->setObjectName("menuControl");
  // insertMenu places the menu but takes no ownership; the menu bar, as its parent, deletes it.
  window.menubar->insertMenu(window.menuHelp->menuAction(), control);
  add_vote_menu(window, *control);
  add_rejection_menu(window, *control);
  control->addSeparator();
  QAction* motion = control->addAction("&Motion Test...");
  motion->setObjectName("actionMotion_Test");
  QObject::connect(motion, &QAction::triggered, &window, [&window] { window.motion_test_setup(); });
  QAction* results = control->addAction("Motion Test re&sults");
  results->setObjectName("actionMotion_Test_results");
  QObject::connect(results, &QAction::triggered, &window,
                   [&window] { window.show_motion_test_dialog(); });
  control->addSeparator();
  add_lab_streams_action(window, *control);
}

}  // namespace vemora
