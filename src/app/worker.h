#pragma once
// A job for the window's thread pool: calls its one stored callable once. The pool
// deletes the Worker after run (auto-delete stays on).
#include <QRunnable>
#include <functional>

namespace vemora {

class Worker : public QRunnable {
 public:
  explicit Worker(std::function<void()> job);
  void run() override;

 private:
  std::function<void()> job_;
};

}  // namespace vemora
