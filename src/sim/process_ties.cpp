#include "sim/process_ties.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace vemora::sim {

void close_inherited_descriptors() noexcept {
  // The descriptors are listed first and closed afterwards: closing while reading the
  // directory would close the directory's own descriptor under it.
  std::vector<int> inherited;
  if (DIR* open_fds = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(open_fds);
    while (const dirent* entry = ::readdir(open_fds)) {
      const int fd = ::atoi(entry->d_name);
      if (fd > STDERR_FILENO && fd != own) inherited.push_back(fd);
    }
    ::closedir(open_fds);
  } else {
    const long most = ::sysconf(_SC_OPEN_MAX);
    for (long fd = STDERR_FILENO + 1; fd < (most > 0 ? most : 1024); ++fd) {
      inherited.push_back(static_cast<int>(fd));
    }
  }
  for (const int fd : inherited) ::close(fd);
}

bool end_with_parent() noexcept {
#if defined(__linux__)
  const pid_t parent = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
  // The parent may have gone before the request took hold: then no signal will come.
  return ::getppid() == parent && parent != 1;
#else
  return false;
#endif
}

}  // namespace vemora::sim
