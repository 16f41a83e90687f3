#pragma once
// The two ways the gesture model reports a failure to its callers.
#include <stdexcept>

namespace vemora {

// A fit that cannot be done on the data given (no rows, one class, no spread, values
// that are not finite numbers). The pipeline that threw keeps its earlier fit.
class TrainingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A model file that cannot be written, or read back because it is missing, damaged or
// not a model file. The message says what and, for reading, on which line.
class ModelFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vemora
