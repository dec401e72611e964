#include "platform/screen.h"

#include "platform/window_backend.h"

namespace platform {

// The display the windows are on; without one (no backend, or the headless one) the reports
// say 0 x 0, as they would on a machine without a display.
ScreenSize PrimaryScreenSize() {
  WindowBackend* backend = CurrentWindowBackend();
  std::optional<Size> size = backend ? backend->DisplaySize() : std::nullopt;
  return size ? ScreenSize{size->cx, size->cy} : ScreenSize{};
}

}  // namespace platform
