// The backend without a display: windows exist only as records, and what a window presents
// is copied into an in-memory frame that tests read back.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/surface_ptr.h"
#include "platform/window_backend.h"

namespace platform {

class HeadlessBackend : public WindowBackend {
 public:
  explicit HeadlessBackend(Size screen) : screen_(screen) {}

  // Starts over with another screen, an empty clipboard and no compositor.
  void Reset(Size screen);
  // A copy of the window's last presented frame, transparent outside the window's region;
  // nullptr before its first present.
  SurfacePtr PresentedFrame(HWND window);
  void SetCompositor(bool present);
  std::vector<IconImage> IconsOf(HWND window);
  WindowState StateOf(HWND window);
  // The area of the last present; empty before the first.
  Rect LastPresentedArea(HWND window);
  Cursor CursorOf(HWND window);

  bool Create(HWND window, const WindowOptions& options) override;
  void Destroy(HWND window) override;
  void Show(HWND, bool, bool) override {}
  void Move(HWND, const Rect&) override {}
  void SetState(HWND window, WindowState state) override;
  void SetRegion(HWND window, const std::optional<WindowRegion>& region) override;
  void SetIcon(HWND window, const std::vector<IconImage>& sizes) override;
  void Enable(HWND, bool) override {}
  void Focus(HWND) override {}
  void Capture(HWND) override {}
  void SetCursor(HWND window, Cursor cursor) override;
  std::wstring ClipboardText() override;
  void SetClipboardText(const std::wstring& text) override;
  void Present(HWND window, cairo_surface_t* surface, const Rect& dirty) override;
  std::shared_ptr<cairo_surface_t> CreateSurface(Size size) override;
  void FinishDrawing(cairo_surface_t* surface) override;
  Rect WorkArea(const Rect& rect) override;
  // No display: the screen the tests chose is not a display to report.
  std::optional<Size> DisplaySize() override { return std::nullopt; }
  bool HasCompositor() override;
  // The shared code follows the injected pointer.
  bool BeginSizeMove(HWND, intptr_t, Point) override { return false; }
  int EventFd() override { return -1; }
  void ProcessEvents() override {}

 private:
  struct Frame {
    SurfacePtr surface;
    Rect lastArea;
    Cursor cursor = Cursor::kArrow;
    std::optional<WindowRegion> region;
    std::vector<IconImage> icons;
    WindowState state = WindowState::kNormal;
  };

  std::mutex mutex_;
  Size screen_;
  std::wstring clipboard_;
  bool compositor_ = false;
  std::map<HWND, Frame> frames_;
};

}  // namespace platform
