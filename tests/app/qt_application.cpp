// One QApplication for the whole test executable, made before the first test. Tests run
// offscreen unless a platform is chosen from outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include "application_font.h"

namespace {

// Kept until the process ends and never destroyed: destroying it makes Qt's offscreen
// platform plugin drop its screen without freeing it, which LeakSanitizer reports as a
// leak of ours. Reachable from here, the application's memory is not a leak.
QApplication* application = nullptr;

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts turn points into pixels at the forms' 96 dpi, as in the program.
    vemora::use_forms_font_dpi();
    application = new QApplication(argc_, argv_);
    // Tests close main windows one after another; that must not end anything.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Windows that tests closed last are deleted now, while everything else still exists.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

 private:
  // QApplication keeps references to these for its whole life.
  static inline int argc_ = 1;
  static inline char name_[9] = "test_app";
  static inline char* argv_[2] = {name_, nullptr};
};

[[maybe_unused]] ::testing::Environment* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
