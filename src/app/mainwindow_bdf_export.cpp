// File, Export BDF+...: the session's recordings as one BDF+ file (core/session/
// bdf_export.h). The recordings are copied under the session lock and written on a job
// from the copy, so a long file never holds up a recording; the window adds the action
// to the File menu in code, the form stays as it is.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QString>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "core/console.h"
#include "core/session/bdf_export.h"
#include "core/session/session_file_names.h"
#include "mainwindow.h"

namespace vemora {

void add_bdf_export_action(MainWindow& window) {
  if (!bdf_export_available()) return;  // a build without libbiosig offers no export
  auto* action = new QAction("Export BDF+...", window.menuFile);
  action->setObjectName("actionExport_BDF");
  window.menuFile->insertAction(window.actionOpen_Session, action);  // after Save Session
  QObject::connect(action, &QAction::triggered, &window, [&window] { window.export_bdf_dialog(); });
}

void MainWindow::export_bdf_dialog() {
  const QString name = QString::fromStdString(
      session_stamp(std::chrono::system_clock::now()) + "session.bdf");
  const QString picked = QFileDialog::getSaveFileName(
      this, "Export BDF+", QDir::current().filePath(name), "BDF+ files (*.bdf);;All files (*)");
  if (!picked.isEmpty()) export_bdf_file(std::filesystem::path(picked.toStdWString()));
}

void MainWindow::export_bdf_file(const std::filesystem::path& path) {
  try {
    auto recordings = std::make_shared<OrderedMap<SampleRows>>();
    {
      std::lock_guard lock(session_mutex_);
      *recordings = data_struct.raw;
    }
    start_job([recordings, path] {
      try {
        console::line(bdf_exported_line(path, export_bdf(*recordings, path)));
      } catch (const BdfExportError& error) {
        console::line(error.what());
      } catch (const std::bad_alloc&) {
        console::print("Could not export BDF+ to {}: it does not fit in memory", path.string());
      }
    });
  } catch (const std::exception& error) {
    console::print("Could not export BDF+ to {}: {}", path.string(), error.what());
  }
}

}  // namespace vemora
