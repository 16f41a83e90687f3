// What both platforms share; the file operations are in atomic_file_posix.cpp and
// atomic_file_win32.cpp.
#include "core/session/atomic_file.h"

namespace vemora {

// Gives nullopt on success and the failure's text otherwise, so an exception from opening, filling
// or committing does not reach the caller.
std::optional<std::string> write_file_safely(const std::filesystem::path& target,
                                             const std::function<void(AtomicFile&)>& fill,
                                             const DirectorySync& sync) {
  try {
    AtomicFile file(target, sync);
    fill(file);
    // Comes last: if `fill` throws, the commit is skipped and `file` is destroyed while the
    // exception unwinds.
    file.commit();
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("unknown error");
  }
}

std::optional<NewFileFailure> write_new_file_safely(const std::filesystem::path& target,
                                                    const std::function<void(AtomicFile&)>& fill,
                                                    const DirectorySync& sync) {
  try {
    AtomicFile file(target, sync, ExistingFile::keep);
    fill(file);
    file.commit();
    return std::nullopt;
  } catch (const NameTakenError& error) {
    // This handler stands first because the first match wins; the true flag lets callers tell a
    // taken name from other failures.
    return NewFileFailure{error.what(), true};
  } catch (const std::exception& error) {
    return NewFileFailure{error.what(), false};
  } catch (...) {
    return NewFileFailure{"unknown error", false};
  }
}

}  // namespace vemora
