#pragma once
// Writes a file so that its final name only ever shows a complete file: the content
// goes to a temporary file beside it (".name.tmp-XXXXXX" in the same directory), is
// flushed to the disk, and the temporary file is renamed over the final name. Whatever
// goes wrong on the way, the temporary file is removed and the final name is untouched
// (an earlier file of that name stays as it was).
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vemora {

// A file could not be written; what() says which step failed and why.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AtomicFile {
 public:
  // Creates the temporary file (mode 0666 less the umask, like any new file).
  explicit AtomicFile(std::filesystem::path target);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temp_path() const { return temp_; }

  void write(std::string_view bytes);

  // For a writer that opens temp_path() by name itself: our handle is let go first.
  void close_handle();

  // Flushes the content to the disk and renames the temporary file to the target.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes `target` through `fill` and commits it. Returns nothing on success, else the
// reason (from FileError or any other exception `fill` throws); never throws.
std::optional<std::string> write_file_safely(const std::filesystem::path& target,
                                             const std::function<void(AtomicFile&)>& fill);

}  // namespace vemora
