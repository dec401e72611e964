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

// Window messages.
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmMove = 0x0003;
inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint32_t kWmSetFocus = 0x0007;
inline constexpr uint32_t kWmKillFocus = 0x0008;
inline constexpr uint32_t kWmEnable = 0x000A;
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmEraseBkgnd = 0x0014;
inline constexpr uint32_t kWmShowWindow = 0x0018;
inline constexpr uint32_t kWmSetCursor = 0x0020;
inline constexpr uint32_t kWmGetMinMaxInfo = 0x0024;
inline constexpr uint32_t kWmNcDestroy = 0x0082;
inline constexpr uint32_t kWmNcCalcSize = 0x0083;
inline constexpr uint32_t kWmNcHitTest = 0x0084;
inline constexpr uint32_t kWmNcPaint = 0x0085;
inline constexpr uint32_t kWmNcActivate = 0x0086;
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmKeyUp = 0x0101;
inline constexpr uint32_t kWmChar = 0x0102;
inline constexpr uint32_t kWmSysKeyDown = 0x0104;
inline constexpr uint32_t kWmSysKeyUp = 0x0105;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmMouseMove = 0x0200;
inline constexpr uint32_t kWmLButtonDown = 0x0201;
inline constexpr uint32_t kWmLButtonUp = 0x0202;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;
inline constexpr uint32_t kWmRButtonUp = 0x0205;
inline constexpr uint32_t kWmContextMenu = 0x007B;
inline constexpr uint32_t kWmMouseWheel = 0x020A;
inline constexpr uint32_t kWmCaptureChanged = 0x0215;
inline constexpr uint32_t kWmEnterSizeMove = 0x0231;
inline constexpr uint32_t kWmExitSizeMove = 0x0232;
inline constexpr uint32_t kWmMouseHover = 0x02A1;
inline constexpr uint32_t kWmMouseLeave = 0x02A3;
inline constexpr uint32_t kWmPaste = 0x0302;
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kWmApp = 0x8000;

// The message another program of the product may send a window (a second installer asking
// the running one to come forward); messages from other programs are refused unless the
// window allows them (platform::AllowExternalMessage).
inline constexpr uint32_t kWmInstallerActivate = 1224;

// Answers to kWmNcHitTest: which part of the window a screen point is on.
inline constexpr intptr_t kHtNowhere = 0;
inline constexpr intptr_t kHtClient = 1;
inline constexpr intptr_t kHtCaption = 2;
inline constexpr intptr_t kHtLeft = 10;
inline constexpr intptr_t kHtRight = 11;
inline constexpr intptr_t kHtTop = 12;
inline constexpr intptr_t kHtTopLeft = 13;
inline constexpr intptr_t kHtTopRight = 14;
inline constexpr intptr_t kHtBottom = 15;
inline constexpr intptr_t kHtBottomLeft = 16;
inline constexpr intptr_t kHtBottomRight = 17;

// kWmSize wParam: how the window changed.
inline constexpr uintptr_t kSizeRestored = 0;
inline constexpr uintptr_t kSizeMinimized = 1;
inline constexpr uintptr_t kSizeMaximized = 2;

// Mouse-message key state (wParam) and the packing of a point into lParam.
inline constexpr uintptr_t kMkLButton = 0x0001;
inline constexpr uintptr_t kMkRButton = 0x0002;
inline constexpr uintptr_t kMkShift = 0x0004;
inline constexpr uintptr_t kMkControl = 0x0008;
inline constexpr intptr_t MakeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
inline constexpr int LParamX(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF));
}
inline constexpr int LParamY(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
}

// Virtual-key codes (wParam of key messages).
inline constexpr uint32_t kVkBack = 0x08;
inline constexpr uint32_t kVkTab = 0x09;
inline constexpr uint32_t kVkReturn = 0x0D;
inline constexpr uint32_t kVkShift = 0x10;
inline constexpr uint32_t kVkControl = 0x11;
inline constexpr uint32_t kVkMenu = 0x12;  // Alt
inline constexpr uint32_t kVkPause = 0x13;
inline constexpr uint32_t kVkCapital = 0x14;  // Caps Lock
inline constexpr uint32_t kVkEscape = 0x1B;
inline constexpr uint32_t kVkSpace = 0x20;
inline constexpr uint32_t kVkPrior = 0x21;  // Page Up
inline constexpr uint32_t kVkNext = 0x22;   // Page Down
inline constexpr uint32_t kVkEnd = 0x23;
inline constexpr uint32_t kVkHome = 0x24;
inline constexpr uint32_t kVkLeft = 0x25;
inline constexpr uint32_t kVkUp = 0x26;
inline constexpr uint32_t kVkRight = 0x27;
inline constexpr uint32_t kVkDown = 0x28;
inline constexpr uint32_t kVkInsert = 0x2D;
inline constexpr uint32_t kVkDelete = 0x2E;
inline constexpr uint32_t kVkNumpad0 = 0x60;  // to 0x69, Numpad 9
inline constexpr uint32_t kVkMultiply = 0x6A;
inline constexpr uint32_t kVkAdd = 0x6B;
inline constexpr uint32_t kVkSubtract = 0x6D;
inline constexpr uint32_t kVkDecimal = 0x6E;
inline constexpr uint32_t kVkDivide = 0x6F;
inline constexpr uint32_t kVkF1 = 0x70;  // to 0x7B, F12
inline constexpr uint32_t kVkF4 = 0x73;
inline constexpr uint32_t kVkNumLock = 0x90;
inline constexpr uint32_t kVkOem1 = 0xBA;       // ;:
inline constexpr uint32_t kVkOemPlus = 0xBB;    // =+
inline constexpr uint32_t kVkOemComma = 0xBC;   // ,<
inline constexpr uint32_t kVkOemMinus = 0xBD;   // -_
inline constexpr uint32_t kVkOemPeriod = 0xBE;  // .>
inline constexpr uint32_t kVkOem2 = 0xBF;       // /?
inline constexpr uint32_t kVkOem3 = 0xC0;       // `~
inline constexpr uint32_t kVkOem4 = 0xDB;       // [{
inline constexpr uint32_t kVkOem5 = 0xDC;       // \|
inline constexpr uint32_t kVkOem6 = 0xDD;       // ]}
inline constexpr uint32_t kVkOem7 = 0xDE;       // '"

// System commands (wParam of kWmSysCommand).
inline constexpr uintptr_t kScMinimize = 0xF020;
inline constexpr uintptr_t kScMaximize = 0xF030;
inline constexpr uintptr_t kScClose = 0xF060;
inline constexpr uintptr_t kScRestore = 0xF120;

// Text drawing flags.
inline constexpr uint32_t kDtTop = 0x0000;
inline constexpr uint32_t kDtLeft = 0x0000;
inline constexpr uint32_t kDtCenter = 0x0001;
inline constexpr uint32_t kDtRight = 0x0002;
inline constexpr uint32_t kDtVCenter = 0x0004;
inline constexpr uint32_t kDtBottom = 0x0008;
inline constexpr uint32_t kDtWordBreak = 0x0010;
inline constexpr uint32_t kDtSingleLine = 0x0020;
inline constexpr uint32_t kDtCalcRect = 0x0400;
inline constexpr uint32_t kDtNoPrefix = 0x0800;
inline constexpr uint32_t kDtEndEllipsis = 0x8000;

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
