#pragma once
// The byte strings that go to and come from an EV3 brick.
#include <cstdint>
#include <vector>

namespace vemora::ev3 {

using Bytes = std::vector<std::uint8_t>;

}  // namespace vemora::ev3
