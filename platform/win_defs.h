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

// Result codes (HRESULT) of the URL download.
using HRESULT = int32_t;
inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kENotImpl = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT kEAbort = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT kInetCannotConnect = static_cast<HRESULT>(0x800C0004);
inline constexpr HRESULT kInetResourceNotFound = static_cast<HRESULT>(0x800C0005);
inline constexpr HRESULT kInetObjectNotFound = static_cast<HRESULT>(0x800C0006);
inline constexpr HRESULT kInetDownloadFailure = static_cast<HRESULT>(0x800C0008);
inline constexpr HRESULT kInetConnectionTimeout = static_cast<HRESULT>(0x800C000B);
inline constexpr HRESULT kInetInvalidCertificate = static_cast<HRESULT>(0x800C0019);
inline constexpr HRESULT kStgWriteFault = static_cast<HRESULT>(0x8003001D);

}  // namespace platform
