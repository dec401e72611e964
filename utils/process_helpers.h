// Process lookup, privilege and session tests, and the short message pump.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_defs.h"

namespace Utils {

// The id of a running process whose executable file name equals `name` exactly
// (case-sensitive); 0 when there is none.
uint32_t FindProcessByName(const std::wstring& name);

// True when this process runs with administrator rights (effective root).
bool IsProcessAdmin();

// True when the account `name` has administrator privilege (root, or a member of the
// group sudo, wheel or admin).
bool IsAdminAccount(const std::wstring& name);

// The user of the active console session; false, with `name` unchanged, when unknown.
bool GetConsoleUserName(std::wstring& name);

// One message of the window system's queue.
struct PumpedMessage {
  HWND window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// A message loop, as PumpMessages needs it. Without one installed, PumpMessages uses the
// window system's own loop (platform/window_system.h) whenever a window system is in use.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Waits for the next message of the calling thread; false when it is the quit message
  // (its exit code in `message.wParam`).
  virtual bool GetMessage(PumpedMessage& message) = 0;
  // Translates and dispatches a message that GetMessage returned.
  virtual void Dispatch(const PumpedMessage& message) = 0;
  virtual bool IsWindow(HWND window) = 0;
  // Posts the quit message with `exitCode` to the calling thread's queue.
  virtual void PostQuit(int exitCode) = 0;
};

// Installs the message loop PumpMessages uses (not owned; nullptr removes it).
void SetMessagePump(MessagePump* pump);

// Dispatches messages until about 100 ms have passed (true). False when `window` is given
// and no longer exists, or when the quit message arrives (it is posted again so that the
// caller's own loop sees it). Without a message loop (none installed and no window system):
// false when a window is given, since none can exist, else true after sleeping about 100 ms.
bool PumpMessages(HWND window);

}  // namespace Utils
