// POSIX file operations of AtomicFile (see atomic_file.h).
#if !defined(_WIN32)

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/session/atomic_file.h"
#include "core/session/temporary_file_name.h"

namespace vemora {
namespace {

std::string reason(const char* step, int error) {
  return std::string(step) + ": " + std::generic_category().message(error);
}

// Opens a new file under an unused temporary name beside `target` (O_EXCL, as mkstemp
// does, but with the usual 0666 so the umask decides the final file's mode).
int create_temporary(const std::filesystem::path& target, std::filesystem::path& temp) {
  int error = EEXIST;
  for (int i = 0; i < temporary_file::attempts && error == EEXIST; ++i) {
    temp = temporary_file::beside(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
  }
  throw FileError(reason("cannot create a temporary file", error));
}

[[noreturn]] void throw_rename_failure(int error) {
  if (error == EEXIST) {
    throw NameTakenError("cannot put the file in place: a file of that name exists already");
  }
  throw FileError(reason("cannot rename into place", error));
}

// Renames only if `target` is free, in one step. renameat2 with RENAME_NOREPLACE does it
// where the file system knows the flag; elsewhere the name is first claimed by creating
// it exclusively (an empty file for a moment) and then renamed over, which can replace
// only that claim.
void rename_keeping_existing(const std::filesystem::path& temp,
                             const std::filesystem::path& target) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) throw_rename_failure(errno);
#endif
  const int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (claim < 0) throw_rename_failure(errno);
  ::close(claim);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(target.c_str());  // our own empty claim
    throw FileError(reason("cannot rename into place", error));
  }
}

}  // namespace

void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw FileError(reason("cannot open the directory to make the name durable", errno));
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // A file system that cannot flush a directory (EINVAL) keeps its names as well as it
  // can anyway; refusing every save there would help nobody.
  if (result != 0 && error != EINVAL) {
    throw FileError(reason("cannot make the name durable", error));
  }
}

AtomicFile::AtomicFile(std::filesystem::path target, DirectorySync sync, ExistingFile existing)
    : target_(std::move(target)), sync_(std::move(sync)), existing_(existing) {
  fd_ = create_temporary(target_, temp_);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) throw FileError("cannot write: the file is closed");
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError(reason("cannot write", errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void AtomicFile::close_handle() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void AtomicFile::commit() {
  // A writer that opened the file by name may have replaced it: flush what the name holds.
  if (fd_ < 0) {
    fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw FileError(reason("cannot reopen the written file", errno));
  }
  if (::fsync(fd_) != 0) throw FileError(reason("cannot write", errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw FileError(reason("cannot write", errno));
  if (existing_ == ExistingFile::keep) {
    rename_keeping_existing(temp_, target_);
  } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    throw FileError(reason("cannot rename into place", errno));
  }
  committed_ = true;
  if (sync_) sync_(temporary_file::directory_of(target_));
}

}  // namespace vemora

#endif  // !_WIN32
