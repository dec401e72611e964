// The window system on an X display: real borderless windows drawn by the program, shaped
// with XShape, moved by the window manager (or by the program where none runs).
//
//   if (!platform::UseX11Windows())
//     ...  // no display: run without windows, or headless
#pragma once

#include <cstdint>

#include "platform/win_defs.h"

namespace platform {

// Chooses the X11 backend for the process, on the display named by DISPLAY. False when
// DISPLAY is unset, the display cannot be opened or offers no 24- or 32-bit true-colour
// visual, or another backend was chosen before.
bool UseX11Windows();

namespace x11 {

// The X window of `window`, 0 for none (for tests and for other programs to be told).
unsigned long NativeWindowOf(HWND window);

// Sends the X window `target` on the display named by DISPLAY the message another program
// of the product sends (`message` with two 32-bit numbers), from a connection of its own, as
// another program would. False when the display cannot be opened.
bool SendExternalMessage(unsigned long target, uint32_t message, uint32_t wParam, uint32_t lParam);

// Asks the window manager on the display named by DISPLAY to activate `target` (raise it,
// give it the focus, un-minimise it), as the user's own tool would, with a current time
// stamp. Only a window of another process of this user on this machine whose WM_CLASS class
// is the installer's is asked for. False when it is not such a window, or the display
// cannot be opened; without a window manager the request goes out and changes nothing.
bool ActivateWindowOfOurs(unsigned long target);

}  // namespace x11
}  // namespace platform
