// The job plumbing of the main window: running bodies on the pool, handing widget
// changes to the GUI thread, and ending every job before the window goes.
#include <exception>

#include "core/armband/serial_port.h"
#include "core/console.h"
#include "mainwindow.h"
#include "worker.h"

namespace vemora {

void MainWindow::start_job(std::function<void()> body) {
  // A job that starts another while the window closes would outlive it.
  if (closing()) return;
  threadpool.start(new Worker([this, body = std::move(body)] { run_job(body); }));
}

void MainWindow::run_job(const std::function<void()>& body) noexcept {
  try {
    check_not_closing();
    body();
  } catch (const JobCancelled&) {
    // The window is closing: nothing to report.
  } catch (const PortError& error) {
    console::print("Armband port error, the job stopped: {}", error.what());
  } catch (const std::exception& error) {
    console::print("The job stopped on an error: {}", error.what());
  } catch (...) {
    console::line("The job stopped on an unknown error");
  }
  console::flush_job_end();
}

void MainWindow::post_gui(std::function<void()> change) {
  QMetaObject::invokeMethod(
      this,
      [change = std::move(change)] {
        try {
          change();
        } catch (const std::exception& error) {
          console::print("A window update failed: {}", error.what());
        } catch (...) {
          console::line("A window update failed");
        }
      },
      Qt::QueuedConnection);
}

void MainWindow::pause_job(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(closing_mutex_);
  if (closing_cv_.wait_for(lock, duration, [this] { return closing_.load(); })) {
    throw JobCancelled();
  }
}

void MainWindow::check_not_closing() const {
  if (closing()) throw JobCancelled();
}

void MainWindow::end_jobs() {
  {
    std::lock_guard<std::mutex> lock(closing_mutex_);
    closing_ = true;
  }
  TEST_ONGOING = false;
  cancellation->request();
  closing_cv_.notify_all();
  // Jobs still queued never start; running ones end at their next pause, GUI request
  // or check, or when their current device operation returns.
  threadpool.clear();
  threadpool.waitForDone();
}

}  // namespace vemora
