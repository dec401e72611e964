// The small records and interfaces shared by the skin's manager, controls and windows:
// notifications, input events, the control state flags and the callbacks a window
// implements.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/geometry.h"

namespace SkinUI {

using Point = platform::Point;
using Size = platform::Size;
using Rect = platform::Rect;

class CControlUI;

// Control state flags (the button family keeps them; the manager's focus sets kStateFocused).
inline constexpr uint32_t kStateFocused = 0x01;
inline constexpr uint32_t kStateSelected = 0x02;
inline constexpr uint32_t kStateDisabled = 0x04;
inline constexpr uint32_t kStateHot = 0x08;
inline constexpr uint32_t kStatePushed = 0x10;
inline constexpr uint32_t kStateCaptured = 0x40;

// A notification a control sends to the window (and to its own handlers).
struct TSkinNotify {
  std::wstring type;  // "click", "selectchanged", "timer", ...
  CControlUI* sender = nullptr;
  uint32_t timestamp = 0;  // platform::GetTickCount() when sent
  Point mouse;             // the manager's last known pointer position
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

enum class EventType {
  kMouseEnter,
  kMouseLeave,
  kMouseMove,
  kButtonDown,
  kButtonUp,
  kDoubleClick,
  kRButtonDown,
  kContextMenu,
  kScrollWheel,
  kKeyDown,
  kKeyUp,
  kChar,
  kSetFocus,
  kKillFocus,
  kSetCursor,
  kTimer,
  // A key pressed with Alt held (key: the virtual key); only Up and Down are delivered.
  kSysKeyDown,
};

// An input or timer event the manager delivers to a control's DoEvent.
struct TEventUI {
  EventType type = EventType::kMouseMove;
  CControlUI* sender = nullptr;
  uint32_t timestamp = 0;
  Point mouse;
  wchar_t key = 0;        // the character (kChar) or the virtual key (kKeyDown, kKeyUp)
  uint32_t keyState = 0;  // platform::kMk* flags of the message
  uintptr_t wParam = 0;   // kTimer: the control's timer id; kScrollWheel: the raw wParam
  intptr_t lParam = 0;
};

// A control's own handler of the notifications it sends.
using NotifyHandler = std::function<void(TSkinNotify&)>;

// Receives every notification of a manager (the windows).
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TSkinNotify& msg) = 0;
};

// Looks at a window message before the manager handles it.
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual intptr_t MessageHandler(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                  bool& handled) = 0;
};

// Creates controls for element names the builder does not know.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual std::unique_ptr<CControlUI> CreateControl(std::wstring_view element) = 0;
};

}  // namespace SkinUI
