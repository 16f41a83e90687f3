#pragma once
// Setting and reading an arbitrary line speed on an open serial device. 250000 baud is
// outside the classic fixed B-constants, so Linux needs termios2/BOTHER and macOS needs
// IOSSIOSPEED. Linux's <asm/termbits.h> clashes with <termios.h>, which is why this lives
// in a translation unit of its own that includes neither through this header.
#include <string>

namespace vemora::line_speed {

// Sets input and output speed of `fd` to `baud`. Returns an empty text on success, or
// the reason it failed.
std::string set(int fd, int baud);

// The output speed `fd` is running at, or -1 if it cannot be read.
int get(int fd);

}  // namespace vemora::line_speed
