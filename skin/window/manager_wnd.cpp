/*
 * Sends each message of the window to its own CSkinManagerUI first, bound to the window on
 * creation; only messages the manager leaves unhandled reach CWindowWnd.
 */
#include "skin/window/manager_wnd.h"

#include <utility>

namespace SkinUI {

CManagerWnd::CManagerWnd(std::wstring className) : className_(std::move(className)) {}

CManagerWnd::~CManagerWnd() {
  if (GetHWND() != nullptr)
    platform::DestroyWindow(GetHWND());
}

intptr_t CManagerWnd::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Init runs before the manager sees the create message itself.
  if (message == platform::kWmCreate)
    manager_.Init(GetHWND());
  intptr_t result = 0;
  if (manager_.MessageHandler(message, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

}  // namespace SkinUI
