// A window's new rectangle or state, from MoveWindow or from the window manager.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "platform/window_system.h"

namespace platform {

// Records `rect`, tells the backend when `moveNativeWindow` (not when the window manager
// moved it already), sends kWmMove and, when the size changed, drops the back buffer,
// invalidates the window and sends kWmSize (wParam: kSizeMaximized for a maximised window,
// else kSizeRestored). With `sizeType` kWmSize comes with that wParam even when the size
// stayed. Owning thread only.
bool ApplyWindowRect(HWND window, const Rect& rect, bool moveNativeWindow,
                     std::optional<uintptr_t> sizeType = std::nullopt);

// The window manager minimised or restored a shown top-level window: its state follows and
// it hears kWmSize as from MinimizeWindow or RestoreWindow; nothing when it is in that state
// already. Owning thread only.
void FollowMinimized(HWND window, bool minimized);

}  // namespace platform
