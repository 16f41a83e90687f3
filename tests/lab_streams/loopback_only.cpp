// The tests of this program open Lab Streaming Layer outlets and inlets: they must never
// reach a lab's network, so they run only inside a network namespace with loopback
// alone, as scripts/in-loopback-namespace.sh makes it (ctest runs them through it).
// Started any other way, the program says so and runs nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#if !defined(_WIN32)
#include <ifaddrs.h>
#endif

namespace {

// Why the program may not run here, or nothing.
std::string refusal() {
  const char* marked = std::getenv("VEMORA_LOOPBACK_NAMESPACE");
  const char* config = std::getenv("LSLAPICFG");
  if (marked == nullptr || std::string(marked) != "1" || config == nullptr)
    return "not started through scripts/in-loopback-namespace.sh";
#if !defined(_WIN32)
  // The interfaces of the namespace the process is in (getifaddrs asks the kernel for
  // this namespace's, unlike /sys/class/net).
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "the network interfaces cannot be listed";
  std::set<std::string> names;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    names.insert(entry->ifa_name);
  freeifaddrs(list);
  for (const std::string& name : names)
    if (name != "lo") return "the network interface '" + name + "' is reachable";
#endif
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests opens nothing.
  if (!::testing::GTEST_FLAG(list_tests)) {
    if (const std::string why = refusal(); !why.empty()) {
      std::fprintf(stderr,
                   "These tests open Lab Streaming Layer outlets and run only in a network "
                   "namespace with loopback alone: %s.\nRun: scripts/in-loopback-namespace.sh "
                   "%s\n",
                   why.c_str(), argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
