// CControlTimers: the native window timers the controls of one manager run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/win_defs.h"
#include "skin/core/skin_types.h"

namespace SkinUI {

// Maps each (control, id) to a native timer of the window. A new (control, id) gets native
// id previous + 1 modulo 255, skipping 0 and native ids still in use. The owner decides
// which controls may have timers and forgets a control's timers when the control goes.
// Used on the window's thread.
class CControlTimers {
 public:
  // A running timer: whose it is and the control's id for it.
  struct Tick {
    CControlUI* control = nullptr;
    uint32_t id = 0;
  };

  CControlTimers();
  ~CControlTimers();
  CControlTimers(const CControlTimers&) = delete;
  CControlTimers& operator=(const CControlTimers&) = delete;

  // The window the native timers run on; none before it is set.
  void SetWindow(HWND window) { window_ = window; }
  bool SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs);
  bool KillTimer(CControlUI* control, uint32_t id);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();
  // The running timer of a native id, if any.
  std::optional<Tick> Find(uintptr_t nativeId) const;

 private:
  struct TimerInfo;
  uint32_t NextNativeTimerId() const;

  HWND window_ = nullptr;
  std::vector<std::unique_ptr<TimerInfo>> timers_;
  uint32_t lastNativeTimerId_ = 0;
};

}  // namespace SkinUI
