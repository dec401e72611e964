#include "platform/screen.h"

namespace platform {

// The installer has no window-system connection of its own yet, so there is no screen to
// measure; the reports then say 0 x 0, as they would on a machine without a display.
ScreenSize PrimaryScreenSize() {
  return {};
}

}  // namespace platform
