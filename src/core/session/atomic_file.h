#pragma once
// Writes a file so that its final name only ever shows a complete file: the content
// goes to a temporary file beside it (".name.tmp-XXXXXX" in the same directory), is
// flushed to the disk, and the temporary file is renamed over the final name, whose
// directory is then flushed too, so that the new name survives a power cut. Whatever
// goes wrong before the rename, the temporary file is removed and the final name is
// untouched (an earlier file of that name stays as it was). On Windows the rename is
// MoveFileExW with write-through, which makes the name durable itself.
//
// A file that must never take the place of another (ExistingFile::keep) is put in place
// only under a name that nobody holds at that very moment: the file system checks and
// takes the name in one step (a rename that refuses to replace, or an exclusive create),
// so another program writing the same name at the same time is not overwritten either.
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

// The target's name was held by another file when this one was to be put in place, and
// that file was left as it was (ExistingFile::keep).
class NameTakenError : public FileError {
 public:
  using FileError::FileError;
};

// What becomes of a file already under the target's name.
enum class ExistingFile { replace, keep };

// Makes the entries of `directory` durable; throws FileError when it cannot.
using DirectorySync = std::function<void(const std::filesystem::path& directory)>;

// The directory's entries flushed to the disk (fsync of the directory itself; on Windows
// the write-through rename has done that, and only the directory's presence is checked).
void sync_directory(const std::filesystem::path& directory);

class AtomicFile {
 public:
  // Creates the temporary file (mode 0666 less the umask, like any new file; on Windows
  // binary and not inherited). `sync` makes the renamed name durable.
  explicit AtomicFile(std::filesystem::path target, DirectorySync sync = sync_directory,
                      ExistingFile existing = ExistingFile::replace);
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
  // With ExistingFile::keep a taken name throws NameTakenError and changes nothing.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  DirectorySync sync_;
  ExistingFile existing_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes `target` through `fill` and commits it. Returns nothing on success, else the
// reason (from FileError or any other exception `fill` throws); never throws.
std::optional<std::string> write_file_safely(const std::filesystem::path& target,
                                             const std::function<void(AtomicFile&)>& fill,
                                             const DirectorySync& sync = sync_directory);

// Why a file that must not replace another was not written.
struct NewFileFailure {
  std::string reason;
  bool name_taken = false;  // another file holds the name; it was left as it was
};

// As write_file_safely, but an existing `target` (even one that appears while the file is
// written) is never replaced. Returns nothing on success; never throws.
std::optional<NewFileFailure> write_new_file_safely(const std::filesystem::path& target,
                                                    const std::function<void(AtomicFile&)>& fill,
                                                    const DirectorySync& sync = sync_directory);

}  // namespace vemora
