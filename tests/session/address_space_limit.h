#pragma once
// Lets this process's address space grow by at most `headroom` bytes while it lives: a
// larger allocation fails with std::bad_alloc, also one whose pages would never be
// touched (which the system would otherwise grant and never count). What is mapped
// already (a sanitizer's shadow memory too) is read from /proc/self/statm and allowed.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <stdexcept>

namespace vemora::testing {

class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::size_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages)) throw std::runtime_error("cannot read /proc/self/statm");
    if (::getrlimit(RLIMIT_AS, &previous_) != 0) throw std::runtime_error("getrlimit");
    rlimit lowered = previous_;
    lowered.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    if (previous_.rlim_cur != RLIM_INFINITY && lowered.rlim_cur > previous_.rlim_cur) {
      lowered.rlim_cur = previous_.rlim_cur;
    }
    if (::setrlimit(RLIMIT_AS, &lowered) != 0) throw std::runtime_error("setrlimit");
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &previous_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit previous_{};
};

}  // namespace vemora::testing
