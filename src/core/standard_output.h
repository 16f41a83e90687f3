#pragma once
// The one raw write to the process's standard output, per platform
// (standard_output_posix.cpp, standard_output_win32.cpp); only the console's writer
// thread calls it.
#include <string_view>

namespace vemora {

// Writes all of `bytes`; false when the output will not take them (the reader went away,
// the output is closed). Blocks while the output is full.
bool write_standard_output(std::string_view bytes);

}  // namespace vemora
