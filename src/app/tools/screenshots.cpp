// Grabs the program's windows into PNG files for the documentation:
//   vemora_screenshots OUTPUT_FOLDER
// Run it in a working directory that holds icons/ and hand_pic/ (scripts/screenshots.sh
// prepares one), on a real display or under Xvfb.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTextStream>
#include <QWidget>

#include "about_window.h"
#include "dark_style.h"
#include "mainwindow.h"
#include "output_window.h"

namespace {

// Lets the event loop lay out and paint for a while.
void settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

bool save(QWidget* widget, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  const bool saved = widget->grab().save(path);
  QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << "\n";
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: vemora_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.exists() && !QDir().mkpath(folder.path())) {
    QTextStream(stderr) << "cannot make " << folder.path() << "\n";
    return 1;
  }
  vemora::apply_dark_style(application);

  QPointer<vemora::MainWindow> window = new vemora::MainWindow;
  window->show();
  settle(300);

  bool all_saved = true;
  const char* tab_names[] = {"main_setup.png", "main_record.png", "main_testing.png"};
  for (int tab = 0; tab < 3; ++tab) {
    window->tabWidget->setCurrentIndex(tab);
    settle(200);
    all_saved = save(window, folder, tab_names[tab]) && all_saved;
  }
  window->tabWidget->setCurrentIndex(0);

  // The trace advances ten points a second; a few seconds show it scrolling.
  window->output_dialog->show();
  settle(2500);
  all_saved = save(window->output_dialog, folder, "output_window.png") && all_saved;
  window->output_dialog->hide();

  window->about_dialog->show();
  settle(300);
  all_saved = save(window->about_dialog, folder, "about_dialog.png") && all_saved;

  delete window.data();
  return all_saved ? 0 : 1;
}
