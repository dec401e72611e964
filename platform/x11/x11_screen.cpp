// The screen's measures: the display's size, and the work area the window manager leaves.
#include <X11/Xatom.h>

#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_backend.h"

namespace platform::x11 {

std::optional<Size> X11Backend::DisplaySize() {
  std::lock_guard lock(mutex_);
  const int screen = DefaultScreen(display_);
  // Always has a value: the default screen's size in pixels.
  return Size{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

// The rectangle argument is unused, so every window gets the same work area.
Rect X11Backend::WorkArea(const Rect&) {
  std::lock_guard lock(mutex_);
  const int screen = DefaultScreen(display_);
  Rect area{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads the root's work-area property (atoms_->netWorkArea), whose first four longs are x, y,
  // width and height: 0, 32, 1920, 1048 gives 0, 32, 1920, 1080.
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), atoms_->netWorkArea, 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data) {
    if (format == 32 && items >= 4) {
      const auto* values = reinterpret_cast<const long*>(data);
      const Rect work{static_cast<int>(values[0]), static_cast<int>(values[1]),
                      static_cast<int>(values[0] + values[2]),
                      static_cast<int>(values[1] + values[3])};
      // An empty work area, or a missing or short property, leaves the whole display.
      if (!work.IsEmpty())
        area = work;
    }
    XFree(data);
  }
  WakeIfQueued();
  return area;
}

}  // namespace platform::x11
