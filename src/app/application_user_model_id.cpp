#include "application_user_model_id.h"

#if defined(_WIN32)
#include <windows.h>
// shobjidl.h after windows.h: it relies on its types.
#include <shobjidl.h>
#endif

namespace vemora {

void set_application_user_model_id() noexcept {
#if defined(_WIN32)
  // Called directly (shell32, Windows 7 and later) rather than through a Qt add-on module
  // that would be one more library to ship for one call.
  ::SetCurrentProcessExplicitAppUserModelID(application_user_model_id);
#endif
}

}  // namespace vemora
