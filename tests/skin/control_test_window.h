// A headless window whose manager holds the controls under test: input is injected and
// time advanced through platform::headless, notifications are recorded as "type:name".
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/window_system.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"

namespace SkinTest {

class ControlTestWindow : public platform::WindowProcedure, public SkinUI::INotifyUI {
 public:
  explicit ControlTestWindow(platform::Size size = {400, 200}) {
    platform::UseHeadlessWindows();
    platform::WindowOptions options;
    options.rect = {0, 0, size.cx, size.cy};
    window_ = platform::CreateWindow(this, options);
    manager_.AddNotifier(this);
    auto root = std::make_unique<SkinUI::CContainerUI>();
    root_ = root.get();
    manager_.AttachDialog(std::move(root));
    platform::ShowWindow(window_, true, true);
  }
  ~ControlTestWindow() override {
    manager_.RemoveNotifier(this);
    platform::DestroyWindow(window_);
  }

  // Adds a floating control at `pos` (window coordinates) to the root.
  template <class T>
  T* Add(std::unique_ptr<T> control, const platform::Rect& pos) {
    T* raw = control.get();
    raw->SetFloat(true);
    raw->SetFixedXY({pos.left, pos.top});
    raw->SetFixedWidth(pos.Width());
    raw->SetFixedHeight(pos.Height());
    root_->Add(std::move(control));
    return raw;
  }

  // Runs the queue (paints included) and gives the last presented frame.
  platform::SurfacePtr Frame() {
    platform::headless::RunUntilIdle();
    return platform::headless::PresentedFrame(window_);
  }

  // The 0xAARRGGBB pixel at `pt` of the last presented frame.
  uint32_t Pixel(platform::Point pt) {
    platform::SurfacePtr frame = Frame();
    cairo_surface_flush(frame.get());
    const unsigned char* data = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    return reinterpret_cast<const uint32_t*>(data + pt.y * stride)[pt.x];
  }

  void Notify(SkinUI::TSkinNotify& msg) override {
    if (msg.type != L"setfocus" && msg.type != L"killfocus" && msg.type != L"windowinit")
      notes.push_back(msg.type + L":" + (msg.sender ? msg.sender->GetName() : L""));
  }

  HWND window() const { return window_; }
  SkinUI::CSkinManagerUI& manager() { return manager_; }
  SkinUI::CContainerUI* root() const { return root_; }

  std::vector<std::wstring> notes;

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
  SkinUI::CContainerUI* root_ = nullptr;
};

}  // namespace SkinTest
