#pragma once
// Writes a file so that its final name only ever shows a complete file: the content
// goes to a temporary file beside it (".name.tmp-XXXXXX" in the same directory), is
// flushed to the disk, and the temporary file is renamed over the final name, whose
// directory is then flushed too, so that the new name survives a power cut. Whatever
// goes wrong before the rename, the temporary file is removed and the final name is
// untouched (an earlier file of that name stays as it was). On Windows the rename is
// MoveFileExW with replace and write-through, which makes the name durable itself.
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

// Makes the entries of `directory` durable; throws FileError when it cannot.
using DirectorySync = std::function<void(const std::filesystem::path& directory)>;

// The directory's entries flushed to the disk (fsync of the directory itself; on Windows
// the write-through rename has done that, and only the directory's presence is checked).
void sync_directory(const std::filesystem::path& directory);

class AtomicFile {
 public:
  // Creates the temporary file (mode 0666 less the umask, like any new file; on Windows
  // binary and not inherited). `sync`
  // makes the renamed name durable.
  explicit AtomicFile(std::filesystem::path target, DirectorySync sync = sync_directory);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temp_path() const { return temp_; }

  void write(std::string_view bytes);

  // For a writer that opens temp_path() by name itself: our handle is let go first.
  void close_handle();

  // Flushes the content to the disk, renames the temporary file to the target and
  // flushes the target's directory. A failure of that last step is thrown too: the file
  // is in place but may not survive a power cut, so it must not be reported as saved.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  DirectorySync sync_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes `target` through `fill` and commits it. Returns nothing on success, else the
// reason (from FileError or any other exception `fill` throws); never throws.
std::optional<std::string> write_file_safely(const std::filesystem::path& target,
                                             const std::function<void(AtomicFile&)>& fill,
                                             const DirectorySync& sync = sync_directory);

}  // namespace vemora
