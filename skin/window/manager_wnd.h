// CManagerWnd: a window whose messages go to a CSkinManagerUI of its own (painting, input,
// timers) before the default handling, as a skinned window's do, but without a skin file:
// whoever holds it attaches the controls to GetManager().
#pragma once

#include <cstdint>
#include <string>

#include "skin/core/skin_manager.h"
#include "skin/window/window_wnd.h"

namespace SkinUI {

class CManagerWnd : public CWindowWnd {
 public:
  explicit CManagerWnd(std::wstring className = L"ManagerWnd");
  // The window goes first, while the manager still takes its last messages.
  ~CManagerWnd() override;

  CSkinManagerUI& GetManager() { return manager_; }
  const CSkinManagerUI& GetManager() const { return manager_; }

 protected:
  std::wstring GetWindowClassName() const override { return className_; }
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  std::wstring className_;
  CSkinManagerUI manager_;
};

}  // namespace SkinUI
