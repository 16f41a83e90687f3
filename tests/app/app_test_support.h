#pragma once
// Helpers shared by the app tests: a fresh working directory with the program's
// resource folders, tiny pictures, and waiting on the event loop.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

namespace vemora::testing {

// Writes a small solid PNG (the folders are made as needed).
inline void write_picture(const QString& path, QColor color = Qt::white) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(color);
  ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Runs the event loop until `done` holds or `timeout_ms` has passed; says whether it held.
// Deferred deletions (deleteLater, a window closed with WA_DeleteOnClose) are run too.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Each test runs in a fresh, empty working directory of its own, left again afterwards.
class WorkingDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  // The icons and the gesture pictures a normal working directory holds.
  void add_resources(const QStringList& gesture_names = {"fist", "open"}) {
    write_picture("icons/logo_icon.png", QColor(255, 165, 0));
    write_picture("icons/Logosheet_vemora_logo_only_white.png");
    for (const QString& name : gesture_names) write_picture("hand_pic/" + name + ".png");
  }

  QString path(const QString& relative) const { return QDir(folder_.path()).filePath(relative); }

 private:
  QTemporaryDir folder_;
  QString previous_;
};

}  // namespace vemora::testing
