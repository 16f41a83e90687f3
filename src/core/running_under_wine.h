#pragma once
// Whether this Windows program runs under wine rather than Windows. Wine gives itself away
// through an export of its ntdll that Windows does not have. Always false elsewhere.

namespace vemora {

bool running_under_wine() noexcept;

}  // namespace vemora
