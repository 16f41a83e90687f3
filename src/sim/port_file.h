#pragma once
// The file in which the simulator executable leaves the path of its port, for scripts
// that start it in the background. Written whole (a temporary file renamed into place),
// so a reader never sees half a path; removed when the simulator ends.
#include <string>

namespace vemora::sim {

class PortFile {
 public:
  // Throws std::system_error when the file cannot be written.
  PortFile(std::string path, const std::string& port_path);
  ~PortFile();
  PortFile(const PortFile&) = delete;
  PortFile& operator=(const PortFile&) = delete;

 private:
  std::string path_;
};

}  // namespace vemora::sim
