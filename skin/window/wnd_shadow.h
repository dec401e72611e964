// A window's drop shadow: a separate per-pixel-alpha window under its parent that follows
// it, drawn from a computed soft-edged bitmap (ComputeShadow) or from a skin image.
//
//   CWndShadow shadow;                       // lives as long as the parent window
//   shadow.Create(hwnd);                     // once the parent exists
//   shadow.SetSize(6); shadow.SetPosition(1, 1);
//   ... for every message of the parent, before the parent handles it:
//   shadow.OnParentMessage(message, wParam, lParam);
//
// Where the display has no compositor no shadow window is made (the shadow's state is still
// kept), as a desktop without per-pixel-alpha windows shows no shadow.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window_system.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_types.h"

namespace SkinUI {

class CWndShadow {
 public:
  // Status flags.
  static constexpr uint8_t kEnabled = 1;
  static constexpr uint8_t kVisible = 2;
  static constexpr uint8_t kParentVisible = 4;

  CWndShadow();
  ~CWndShadow();
  CWndShadow(const CWndShadow&) = delete;
  CWndShadow& operator=(const CWndShadow&) = delete;

  // Makes the shadow of `parent`: shown and drawn at once when the parent is visible and
  // neither minimised nor maximised.
  void Create(HWND parent);
  // The parent's message, before the parent's own handling: the shadow follows the parent's
  // moves, sizes, paints, activation and visibility, and goes with it.
  void OnParentMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Setters refuse a value beyond its limit (false, the old value stays); an accepted value
  // redraws a visible shadow.
  bool SetSize(int size);            // -20..20
  bool SetSharpness(int sharpness);  // 0..20
  bool SetDarkness(int darkness);    // 0..255
  bool SetPosition(int x, int y);    // -20..20 each
  bool SetColor(uint32_t color);     // COLORREF order; the top byte is ignored
  // Draws the shadow from `image` instead (a nine-grid reaching `corner` beyond the parent,
  // insets corner + holeOffset, its centre left out); null goes back to the computed one.
  // Corner values are 0..256, hole offsets -256..256.
  bool SetImage(const TImageInfo* image, const Rect& corner, const Rect& holeOffset);

  // Redraws the shadow of `parent` and puts it in place.
  void Update(HWND parent);

  uint8_t GetStatus() const { return status_; }
  HWND GetShadowWindow() const { return window_; }
  int GetSize() const { return size_; }
  int GetSharpness() const { return sharpness_; }
  int GetDarkness() const { return darkness_; }
  Point GetPosition() const { return {xOffset_, yOffset_}; }
  uint32_t GetColor() const { return color_; }
  bool IsUpdatePending() const { return updatePending_; }

 private:
  class ShadowProcedure : public platform::WindowProcedure {
   public:
    intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override;
  };

  // The shadow window's top-left corner for a parent at `parent` (screen coordinates).
  Point ShadowOrigin(const Rect& parent) const;
  SurfacePtr DrawImageShadow(Size parentSize) const;
  SurfacePtr DrawComputedShadow(HWND parent, Size parentSize) const;
  void ShowShadowWindow(bool show);
  void RedrawIfVisible();
  void OnParentSize(uintptr_t kind, Size size);
  void OnParentShow(bool show);
  void DestroyShadowWindow();

  ShadowProcedure procedure_;
  HWND window_ = nullptr;
  HWND parent_ = nullptr;
  uint8_t status_ = 0;
  uint8_t darkness_ = 150;
  uint8_t sharpness_ = 5;
  int8_t size_ = 0;
  int8_t xOffset_ = 5;
  int8_t yOffset_ = 5;
  Size lastParentSize_;
  uint32_t color_ = 0;
  bool updatePending_ = false;
  std::unique_ptr<TImageInfo> image_;
  Rect imageCorner_;
  Rect imageHoleOffset_;
};

}  // namespace SkinUI
