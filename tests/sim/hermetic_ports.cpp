// Every scan in this test binary reaches only the ports its tests make.
#include "support/hermetic_ports.h"

[[maybe_unused]] static ::testing::Environment* const hermetic_ports =
    ::testing::AddGlobalTestEnvironment(new vemora::testing::HermeticPorts);
