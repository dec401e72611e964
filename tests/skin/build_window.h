// A headless window whose manager has no controls yet, as a skinned window's is while it
// builds its skin; Show hands it the built tree.
#pragma once

#include <memory>

#include "platform/headless_windows.h"
#include "platform/window_system.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"
#include "skin/window/manager_wnd.h"

namespace SkinTest {

class BuildWindow {
 public:
  BuildWindow() {
    platform::UseHeadlessWindows();
    window_.Create(nullptr, L"", 0, 0, platform::Rect{0, 0, 100, 100});
  }

  HWND window() const { return window_.GetHWND(); }
  SkinUI::CSkinManagerUI& manager() { return window_.GetManager(); }

  void Show(std::unique_ptr<SkinUI::CControlUI> root) {
    manager().AttachDialog(std::move(root));
    window_.ShowWindow(true, true);
  }

  // Repaints everything and gives the presented frame.
  platform::SurfacePtr Frame() {
    platform::InvalidateRect(window(), nullptr);
    platform::headless::RunUntilIdle();
    return platform::headless::PresentedFrame(window());
  }

 private:
  SkinUI::CManagerWnd window_{L"BuildWindow"};
};

}  // namespace SkinTest
