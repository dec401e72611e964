// Numeric facts of the desktop platform the installer was first written for. The rest of
// the code compares against these values (exit codes, window messages, path limits), so
// they keep the same numbers here.
#pragma once

#include <cstdint>

// Opaque window handle; the window system backend defines what it points at.
using HWND = struct HWND__*;

namespace platform {

inline constexpr int kMaxPath = 260;           // MAX_PATH, in characters
inline constexpr uint32_t kStillActive = 259;  // exit code of a process that still runs

inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmApp = 0x8000;

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;  // wait without a time limit

}  // namespace platform
