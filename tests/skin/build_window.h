// A headless window whose manager has no controls yet, as a skinned window's is while it
// builds its skin; Show hands it the built tree.
#pragma once

#include <memory>

#include "platform/headless_windows.h"
#include "platform/window_system.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"

namespace SkinTest {

class BuildWindow : public platform::WindowProcedure {
 public:
  BuildWindow() {
    platform::UseHeadlessWindows();
    platform::WindowOptions options;
    options.rect = {0, 0, 100, 100};
    window_ = platform::CreateWindow(this, options);
  }
  ~BuildWindow() override { platform::DestroyWindow(window_); }
  BuildWindow(const BuildWindow&) = delete;
  BuildWindow& operator=(const BuildWindow&) = delete;

  HWND window() const { return window_; }
  SkinUI::CSkinManagerUI& manager() { return manager_; }

  void Show(std::unique_ptr<SkinUI::CControlUI> root) {
    manager_.AttachDialog(std::move(root));
    platform::ShowWindow(window_, true, true);
  }

  // Repaints everything and gives the presented frame.
  platform::SurfacePtr Frame() {
    platform::InvalidateRect(window_, nullptr);
    platform::headless::RunUntilIdle();
    return platform::headless::PresentedFrame(window_);
  }

 private:
  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    if (message == platform::kWmCreate)
      manager_.Init(window);
    intptr_t result = 0;
    if (manager_.MessageHandler(message, wParam, lParam, result))
      return result;
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

  SkinUI::CSkinManagerUI manager_;
  HWND window_ = nullptr;
};

}  // namespace SkinTest
