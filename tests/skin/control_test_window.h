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
#include "skin/window/manager_wnd.h"

namespace SkinTest {

class ControlTestWindow : public SkinUI::INotifyUI {
 public:
  explicit ControlTestWindow(platform::Size size = {400, 200}) {
    platform::UseHeadlessWindows();
    window_.Create(nullptr, L"", 0, 0, platform::Rect{0, 0, size.cx, size.cy});
    manager().AddNotifier(this);
    auto root = std::make_unique<SkinUI::CContainerUI>();
    root_ = root.get();
    manager().AttachDialog(std::move(root));
    window_.ShowWindow(true, true);
  }
  ~ControlTestWindow() override { manager().RemoveNotifier(this); }
  ControlTestWindow(const ControlTestWindow&) = delete;
  ControlTestWindow& operator=(const ControlTestWindow&) = delete;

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
    return platform::headless::PresentedFrame(window());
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

  HWND window() const { return window_.GetHWND(); }
  SkinUI::CSkinManagerUI& manager() { return window_.GetManager(); }
  SkinUI::CContainerUI* root() const { return root_; }

  std::vector<std::wstring> notes;

 private:
  SkinUI::CManagerWnd window_{L"ControlTestWindow"};
  SkinUI::CContainerUI* root_ = nullptr;
};

}  // namespace SkinTest
