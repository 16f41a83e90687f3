// Win32 file operations of AtomicFile (see atomic_file.h). Paths stay wide from end to
// end (std::filesystem::path holds UTF-16 here), so a name outside the system's code page
// is written as given.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/session/atomic_file.h"
#include "core/session/temporary_file_name.h"
#include "core/windows_text.h"

namespace vemora {
namespace {

std::string reason(const char* step, int error) {
  return std::string(step) + ": " + std::generic_category().message(error);
}

// Opens a new file under an unused temporary name beside `target`: binary (the CSV
// files' line feeds stay as they are), not inherited by child processes.
int create_temporary(const std::filesystem::path& target, std::filesystem::path& temp) {
  int error = EEXIST;
  for (int i = 0; i < temporary_file::attempts && error == EEXIST; ++i) {
    temp = temporary_file::beside(target);
    const int fd = ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd >= 0) return fd;
    error = errno;
  }
  throw FileError(reason("cannot create a temporary file", error));
}

}  // namespace

// The rename is made with MOVEFILE_WRITE_THROUGH, which returns only once the new name is
// on the disk: there is nothing left to flush, only the directory's presence to confirm.
void sync_directory(const std::filesystem::path& directory) {
  const DWORD attributes = ::GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw FileError("cannot make the name durable: " + windows::error_text(::GetLastError()));
  }
}

AtomicFile::AtomicFile(std::filesystem::path target, DirectorySync sync, ExistingFile existing)
    : target_(std::move(target)), sync_(std::move(sync)), existing_(existing) {
  fd_ = create_temporary(target_, temp_);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::_close(fd_);
  if (!committed_) ::_wunlink(temp_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) throw FileError("cannot write: the file is closed");
  while (!bytes.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int written = ::_write(fd_, bytes.data(), chunk);
    if (written < 0) throw FileError(reason("cannot write", errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void AtomicFile::close_handle() {
  if (fd_ < 0) return;
  ::_close(fd_);
  fd_ = -1;
}

void AtomicFile::commit() {
  // A writer that opened the file by name may have replaced it: flush what the name holds
  // (flushing needs write access; nothing is truncated).
  if (fd_ < 0) {
    fd_ = ::_wopen(temp_.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) throw FileError(reason("cannot reopen the written file", errno));
  }
  if (::_commit(fd_) != 0) throw FileError(reason("cannot write", errno));
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) != 0) throw FileError(reason("cannot write", errno));
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, in one step.
  const DWORD flags = existing_ == ExistingFile::replace
                          ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
                          : MOVEFILE_WRITE_THROUGH;
  if (!::MoveFileExW(temp_.c_str(), target_.c_str(), flags)) {
    const DWORD error = ::GetLastError();
    // A taken name may be reported as access denied too (a folder of that name): what
    // counts is that something is there.
    if (existing_ == ExistingFile::keep &&
        (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
         ::GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES)) {
      throw NameTakenError("cannot put the file in place: a file of that name exists already");
    }
    throw FileError("cannot rename into place: " + windows::error_text(error));
  }
  committed_ = true;
  if (sync_) sync_(temporary_file::directory_of(target_));
}

}  // namespace vemora

#endif  // _WIN32
