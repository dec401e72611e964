// A window's new rectangle, from MoveWindow or from the window manager.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "platform/window_backend.h"
#include "platform/window_system.h"

namespace platform {

// Records `rect`, tells the backend when `moveNativeWindow` (not when the window manager
// moved it already), sends kWmMove and, when the size changed, drops the back buffer,
// invalidates the window and sends kWmSize (wParam: kSizeMaximized for a maximised window,
// else kSizeRestored). With `sizeType` kWmSize comes with that wParam even when the size
// stayed. Owning thread only.
bool ApplyWindowRect(HWND window, const Rect& rect, bool moveNativeWindow,
                     std::optional<uintptr_t> sizeType = std::nullopt);

// The window manager minimised the window or brought it back (a task bar, a shortcut, an
// activation): the record follows as if MinimizeWindow or RestoreWindow had been called, so
// the window paints and takes input again, and its shadow follows. Owning thread only.
void ApplyDesktopState(HWND window, WindowState state);

}  // namespace platform
