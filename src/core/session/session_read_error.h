#pragma once
// A saved session file that cannot be taken in. The message names the file, the line
// where that applies, and the fault, ready for one console line.
#include <stdexcept>

namespace vemora {

class SessionReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vemora
