// Grabs the program's windows into PNG files for the documentation:
//   vemora_screenshots OUTPUT_FOLDER
// Run it in a working directory that holds icons/ and hand_pic/ (scripts/screenshots.sh
// prepares one), on a real display or under Xvfb. With an armband (the simulator) on
// VEMORA_EXTRA_PORTS it also records four gestures as an operator does, grabs the
// output graph during the recording, trains the model and grabs its report.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTextStream>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <functional>

#include "about_window.h"
#include "application_font.h"
#include "dark_style.h"
#include "mainwindow.h"
#include "model_report_dialog.h"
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

// Lets the event loop run until `done` holds or `milliseconds` pass.
bool settle_until(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

bool jobs_done(vemora::MainWindow& window, int milliseconds) {
  const bool idle =
      settle_until([&] { return window.threadpool.activeThreadCount() == 0; }, milliseconds);
  // The last job's changes are queued behind it (the end of a recording among them): let
  // them land.
  QApplication::processEvents();
  return idle;
}

bool save(QWidget* widget, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  const bool saved = widget->grab().save(path);
  QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << "\n";
  return saved;
}

// Connect, Calibrate, four gestures recorded for 4 s each with the graph open (grabbed
// in the middle of the second gesture), Train Model, and the model report once made.
bool record_and_report(vemora::MainWindow& window, const QDir& folder) {
  window.run_connect();
  if (!settle_until([&] { return window.labelConnectionStatus->text() == "Connected"; }, 30000)) {
    QTextStream(stderr) << "the armband did not connect\n";
    return false;
  }
  jobs_done(window, 10000);
  window.run_calibrate();
  jobs_done(window, 10000);
  window.tabWidget->setCurrentIndex(1);
  const QStringList wanted{"closed", "extension", "flexion", "straight"};
  for (QTreeWidgetItemIterator item(window.treeWidgetGestures); *item != nullptr; ++item) {
    (*item)->setCheckState(0, wanted.contains((*item)->text(0)) ? Qt::Checked : Qt::Unchecked);
  }
  window.recordingLineEdit->setText("4");
  window.output_dialog->show();
  window.output_dialog->radioButtonFSR->click();
  window.run_rec();
  settle(6000);
  bool all_saved = save(window.output_dialog, folder, "output_window_recording.png");
  jobs_done(window, 60000);
  window.output_dialog->hide();

  window.train_model();
  jobs_done(window, 60000);
  window.report_dialog->show();
  settle(300);
  all_saved = save(window.report_dialog, folder, "model_report.png") && all_saved;
  window.report_dialog->hide();
  return all_saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  vemora::use_forms_font_dpi();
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
  vemora::apply_application_font(application);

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

  // Before any stream: the traces stand still and the title says so.
  window->output_dialog->show();
  settle(300);
  all_saved = save(window->output_dialog, folder, "output_window.png") && all_saved;
  window->output_dialog->hide();

  window->about_dialog->show();
  settle(300);
  all_saved = save(window->about_dialog, folder, "about_dialog.png") && all_saved;
  window->about_dialog->hide();

  if (!qEnvironmentVariableIsEmpty("VEMORA_EXTRA_PORTS")) {
    all_saved = record_and_report(*window, folder) && all_saved;
  }

  delete window.data();
  return all_saved ? 0 : 1;
}
