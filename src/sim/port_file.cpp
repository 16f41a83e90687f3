/*
 * The constructor returns only once the finished file bears its final name, and the destructor
 * deletes whatever path_ then names.
 */
#include "sim/port_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace vemora::sim {

PortFile::PortFile(std::string path, const std::string& port_path) : path_(std::move(path)) {
  // Beside path_, so the rename stays within one file system; the process id keeps two running
  // simulators apart.
  const std::string temporary = path_ + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port_path << '\n';
    out.close();
    if (!out) {
      // Saved before std::remove, which may overwrite errno.
      const int error = errno;
      std::remove(temporary.c_str());
      throw std::system_error(error, std::generic_category(), "cannot write " + temporary);
    }
  }
  if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "cannot write " + path_);
  }
}

PortFile::~PortFile() { std::remove(path_.c_str()); }

}  // namespace vemora::sim
