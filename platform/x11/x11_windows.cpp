/*
 * Connects the platform layer to an X display: UseX11Windows installs an X11 backend once per
 * process, NativeWindowOf finds an X window through the installed backend, and SendExternalMessage
 * sends a client message over a separate connection.
 */
#include "platform/x11_windows.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/x11/x11_backend.h"

namespace platform {

bool UseX11Windows() {
  const char* name = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset, and a backend installed earlier is kept rather than
  // replaced.
  if (!name || !*name || CurrentWindowBackend())
    return false;
  std::unique_ptr<x11::X11Backend> backend = x11::X11Backend::Open();
  return backend && InstallWindowBackend(std::move(backend));
}

namespace x11 {

unsigned long NativeWindowOf(HWND window) {
  auto* backend = dynamic_cast<X11Backend*>(CurrentWindowBackend());
  return backend ? backend->NativeWindowOf(window) : 0;
}

bool SendExternalMessage(unsigned long target, uint32_t message, uint32_t wParam, uint32_t lParam) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, "_QUORVANE_MESSAGE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = message;
  event.xclient.data.l[1] = wParam;
  event.xclient.data.l[2] = lParam;
  const Status sent = XSendEvent(display, target, False, NoEventMask, &event);
  // XSync waits until the event has gone out before the connection closes.
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0;
}

}  // namespace x11
}  // namespace platform
