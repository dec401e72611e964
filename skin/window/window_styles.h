// Window style bits, with the values of the desktop platform the windows were designed on.
// The window system here knows no styles: CWindowWnd keeps them as numbers so windows can
// read and adjust them as their design says (GetStyle, InitWindow).
#pragma once

#include <cstdint>

namespace SkinUI {

inline constexpr uint32_t kWsOverlapped = 0x00000000;
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsClipSiblings = 0x04000000;
inline constexpr uint32_t kWsClipChildren = 0x02000000;
inline constexpr uint32_t kWsCaption = 0x00C00000;  // border and title bar
inline constexpr uint32_t kWsSysMenu = 0x00080000;
inline constexpr uint32_t kWsThickFrame = 0x00040000;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr uint32_t kWsOverlappedWindow =
    kWsOverlapped | kWsCaption | kWsSysMenu | kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;

inline constexpr uint32_t kWsExTopmost = 0x00000008;
inline constexpr uint32_t kWsExToolWindow = 0x00000080;

// Class style: the window gets double-click messages.
inline constexpr uint32_t kCsDblClks = 0x0008;

// A position or size the window system (or, here, the skin) chooses.
inline constexpr int kCwUseDefault = static_cast<int>(0x80000000);

}  // namespace SkinUI
