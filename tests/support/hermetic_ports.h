#pragma once
// Keeps the armband scan of a test binary away from the machine's own serial devices: a
// machine with a bound armband (or anything at /dev/rfcomm*) must not change what the tests
// talk to, and must never receive a byte from them. Each binary whose tests may scan
// registers this environment once (see hermetic_ports.cpp in its folder); tests then name
// their ports through VEMORA_EXTRA_PORTS.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/armband/armband.h"

namespace vemora::testing {

class HermeticPorts : public ::testing::Environment {
 public:
  // Set, but without entries: the scan's own candidate list is then empty, whatever the
  // caller's environment held.
  void SetUp() override {
#if defined(_WIN32)
    // Windows removes a variable set to the empty text: a lone separator is a list
    // without entries that stays set.
    ::_putenv_s(ports_variable, ":");
#else
    ::setenv(ports_variable, "", 1);
#endif
  }
};

}  // namespace vemora::testing
