#pragma once
// The simulator executable's ties to the process that started it: it keeps none of the
// descriptors it inherited (a script's pipes, another program's port), and it can be
// made to end with its parent, so that a script killed outright leaves no simulator
// holding a port behind.
namespace vemora::sim {

// Closes every descriptor above standard error.
void close_inherited_descriptors() noexcept;

// Has the kernel send SIGTERM when the parent ends (Linux); returns false when the
// parent has already gone, or when the platform cannot do this.
bool end_with_parent() noexcept;

}  // namespace vemora::sim
