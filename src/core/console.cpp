#include "core/console.h"

#include <cstdio>
#include <mutex>

namespace vemora::console {
namespace {

std::mutex& console_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Non-null while a Capture is alive; guarded by console_mutex().
std::vector<std::string>* captured = nullptr;

}  // namespace

void line(std::string_view text) {
  std::lock_guard lock(console_mutex());
  if (captured != nullptr) {
    captured->emplace_back(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Capture::Capture() {
  std::lock_guard lock(console_mutex());
  captured = new std::vector<std::string>();
}

Capture::~Capture() {
  std::lock_guard lock(console_mutex());
  delete captured;
  captured = nullptr;
}

std::vector<std::string> Capture::lines() const {
  std::lock_guard lock(console_mutex());
  return *captured;
}

std::string Capture::text() const {
  std::string all;
  for (const auto& each : lines()) {
    all += each;
    all += '\n';
  }
  return all;
}

void Capture::clear() {
  std::lock_guard lock(console_mutex());
  captured->clear();
}

}  // namespace vemora::console
