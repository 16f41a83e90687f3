#pragma once
// Thrown inside a job when the main window is closing: it unwinds the job to its edge,
// where it is dropped without a message.
#include <exception>

namespace vemora {

class JobCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the window is closing"; }
};

}  // namespace vemora
