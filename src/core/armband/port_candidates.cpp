// The candidate ports of the handshake scan: the platform's own serial devices (or, when
// VEMORA_PORTS is set, its paths instead), then the paths of VEMORA_EXTRA_PORTS, each
// kept only if it can be opened and no other program holds it.
#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/armband/armband.h"
#include "core/console.h"
#include "core/text.h"

#if defined(__linux__) || defined(__CYGWIN__) || defined(__APPLE__)
#include <dirent.h>
#endif

namespace vemora {

namespace {

#if defined(__linux__) || defined(__CYGWIN__) || defined(__APPLE__)
// Paths in /dev whose names start with `prefix`, in directory-listing order (unsorted).
std::vector<std::string> device_paths(std::string_view prefix) {
  std::vector<std::string> paths;
  DIR* dev = ::opendir("/dev");
  if (dev == nullptr) return paths;
  while (const dirent* entry = ::readdir(dev)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) paths.push_back("/dev/" + std::string(name));
  }
  ::closedir(dev);
  return paths;
}
#endif

std::vector<std::string> platform_candidates() {
#if defined(_WIN32)
  std::vector<std::string> names;
  for (int i = 1; i <= 256; ++i) names.push_back(fmt::format("COM{}", i));
  return names;
#elif defined(__linux__) || defined(__CYGWIN__)
  return device_paths("rfcomm");
#elif defined(__APPLE__)
  return device_paths("tty.");
#else
  throw std::runtime_error("Unsupported platform");
#endif
}

// The ':'-separated paths of `value`; empty entries are skipped.
std::vector<std::string> split_paths(std::string_view rest) {
  std::vector<std::string> paths;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view path = rest.substr(0, colon);
    if (!path.empty()) paths.emplace_back(path);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return paths;
}

// The paths of the environment variable `name`; none when it is unset.
std::vector<std::string> variable_paths(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  return split_paths(value);
}

// VEMORA_PORTS, when set (empty included), stands in for the platform's list.
std::vector<std::string> base_candidates() {
  if (std::getenv(ports_variable) != nullptr) return variable_paths(ports_variable);
  return platform_candidates();
}

}  // namespace

std::vector<std::string> get_serial_ports() {
  std::vector<std::string> candidates = base_candidates();
  for (std::string& path : variable_paths(extra_ports_variable))
    candidates.push_back(std::move(path));

  std::vector<std::string> result;
  for (const std::string& name : candidates) {
    try {
      SerialPort::probe(name);
      result.push_back(name);
    } catch (const PortInUse&) {
      console::print("Port {} skipped: it is in use by another program.", name);
    } catch (const PortError&) {
      // A port that cannot be opened is no candidate; the scan says nothing about it.
    }
  }
  console::line(text::quoted_list(result) + "\n");
  return result;
}

}  // namespace vemora
