#pragma once
// How the console shows lists, mappings and bytes: square brackets with text items in
// single quotes ("['a', 'b']"), braces for mappings ("{1: 'closed'}"), and the b'...'
// notation for raw bytes.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::text {

// "['FSR_1', 'FSR_2']"; an empty list is "[]".
std::string quoted_list(const std::vector<std::string>& items);

// "{1: 'closed', 2: 'flexion'}"; an empty mapping is "{}".
std::string class_mapping(const std::map<int, std::string>& mapping);

// b'A', b'', b'\x00', b'\\', b"'", b'\n'.
std::string byte_string(std::string_view bytes);

// "[0.5, 1, 2.25]": doubles in their shortest round-trip form.
std::string number_list(const std::vector<double>& values);

}  // namespace vemora::text
