#include "core/session/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace vemora {
namespace {

std::string reason(const char* step, int error) {
  return std::string(step) + ": " + std::generic_category().message(error);
}

// ".<name>.tmp-XXXXXX". Built by appending: GCC 12 at -O2 and above warns (-Wrestrict,
// a false positive) on the chain of operator+ that starts from a string literal.
std::string temporary_name(const std::filesystem::path& target, const std::string& suffix) {
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-";
  name += suffix;
  return name;
}

std::string random_suffix() {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string suffix(6, 'X');
  for (char& c : suffix) c = letters[pick(generator)];
  return suffix;
}

// Opens a new file under an unused temporary name beside `target` (O_EXCL, as mkstemp
// does, but with the usual 0666 so the umask decides the final file's mode).
int create_temporary(const std::filesystem::path& target, std::filesystem::path& temp) {
  constexpr int attempts = 100;
  int error = EEXIST;
  for (int i = 0; i < attempts && error == EEXIST; ++i) {
    temp = target.parent_path() / temporary_name(target, random_suffix());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
  }
  throw FileError(reason("cannot create a temporary file", error));
}

// The directory a target's name lives in ("." for a bare name).
std::filesystem::path directory_of(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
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

AtomicFile::AtomicFile(std::filesystem::path target, DirectorySync sync)
    : target_(std::move(target)), sync_(std::move(sync)) {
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
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    throw FileError(reason("cannot rename into place", errno));
  }
  committed_ = true;
  if (sync_) sync_(directory_of(target_));
}

std::optional<std::string> write_file_safely(const std::filesystem::path& target,
                                             const std::function<void(AtomicFile&)>& fill,
                                             const DirectorySync& sync) {
  try {
    AtomicFile file(target, sync);
    fill(file);
    file.commit();
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("unknown error");
  }
}

}  // namespace vemora
