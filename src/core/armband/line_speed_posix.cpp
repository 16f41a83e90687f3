// Arbitrary line speeds per platform (see line_speed.h for why this is its own unit).
#if !defined(_WIN32)

#include <cerrno>
#include <cstring>

#include "core/armband/line_speed.h"

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#elif defined(__APPLE__)
#include <IOKit/serial/ioss.h>
#include <sys/ioctl.h>
#include <termios.h>
#else
#include <termios.h>
#endif

namespace vemora::line_speed {

#if defined(__linux__)

std::string set(int fd, int baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return std::strerror(errno);
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &tio) != 0) return std::strerror(errno);
  // A driver may round or refuse the speed silently: read it back.
  if (get(fd) != baud) return "the device does not accept the line speed";
  return {};
}

int get(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<int>(tio.c_ospeed);
}

#elif defined(__APPLE__)

std::string set(int fd, int baud) {
  speed_t speed = static_cast<speed_t>(baud);
  if (ioctl(fd, IOSSIOSPEED, &speed) != 0) return std::strerror(errno);
  return {};
}

int get(int fd) {
  struct termios tio {};
  if (tcgetattr(fd, &tio) != 0) return -1;
  return static_cast<int>(cfgetospeed(&tio));
}

#else

// Elsewhere only the speeds termios knows by number can be set.
std::string set(int fd, int baud) {
  struct termios tio {};
  if (tcgetattr(fd, &tio) != 0) return std::strerror(errno);
  if (cfsetspeed(&tio, static_cast<speed_t>(baud)) != 0) return std::strerror(errno);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return std::strerror(errno);
  return {};
}

int get(int fd) {
  struct termios tio {};
  if (tcgetattr(fd, &tio) != 0) return -1;
  return static_cast<int>(cfgetospeed(&tio));
}

#endif

}  // namespace vemora::line_speed

#endif  // !_WIN32
