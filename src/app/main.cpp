// The program's entry: what must be set before the application object exists, the dark
// look, the one main window, and the event loop.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "application_font.h"
#include "application_user_model_id.h"
#include "dark_style.h"
#include "file_locations.h"
#include "information_options.h"
#include "mainwindow.h"
#include "utf8_console.h"

namespace {

// With VEMORA_EXIT_AFTER_SHOWN set, the program quits as soon as the main window has been
// painted for the first time; scripts/startup_time.sh times start-up that way.
class QuitAfterFirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !quitting_) {
      quitting_ = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool quitting_ = false;
};

void set_high_dpi_policy() {
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

// The program draws with Qt's raster engine only. On X11, Qt would otherwise load the
// OpenGL libraries while showing the first window (a quarter of a second under a software
// renderer); a choice made from outside is left alone.
void skip_unused_opengl() {
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
}

// A reader of our standard output that goes away (`vemora_quelto | head -1`, a logger
// that dies) must not end the program mid-recording: the console drops what it cannot
// write instead.
void survive_a_closed_output() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const auto exit_code = vemora::answer_information_options(
          std::vector<std::string>(argv + 1, argv + argc), std::cout)) {
    return *exit_code;
  }
  survive_a_closed_output();
  vemora::Utf8Console utf8_console;
  vemora::set_application_user_model_id();
  set_high_dpi_policy();
  skip_unused_opengl();
  vemora::use_forms_font_dpi();

  QApplication application(argc, argv);
  vemora::apply_dark_style(application);
  vemora::apply_application_font(application);
  vemora::settle_file_locations();

  // The window deletes itself when closed; the guard catches the case where the event
  // loop ends before that deletion has run, so that its jobs always end before exit.
  QPointer<vemora::MainWindow> window = new vemora::MainWindow;
  QuitAfterFirstPaint quit_after_first_paint;
  if (qEnvironmentVariableIsSet("VEMORA_EXIT_AFTER_SHOWN")) {
    window->installEventFilter(&quit_after_first_paint);
  }
  window->show();

  application.exec();
  delete window.data();
  return 0;
}
