#pragma once
// The explicit application user model ID: Windows groups the taskbar buttons, jump lists
// and notifications of the processes that share it, whatever executable started them.

namespace vemora {

inline constexpr const wchar_t* application_user_model_id = L"vemora.quelto.013";

// Sets the ID for this process on Windows (before any window exists, or the taskbar has
// already grouped the window by executable). Elsewhere, and where Windows refuses, it does
// nothing: the ID only affects grouping, so the program goes on either way.
void set_application_user_model_id() noexcept;

}  // namespace vemora
