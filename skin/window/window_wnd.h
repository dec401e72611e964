// CWindowWnd: a thin owner of one native window. It is the window's procedure, keeps the
// style bits the window was given, shows the window (also modally, over a disabled owner),
// closes it with a code and centres it.
//
// Lifetime: the object must outlive its window, or end it in OnFinalMessage (the last
// call the object gets for that window; a window may delete itself there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/window_system.h"

namespace SkinUI {

class CWindowWnd {
 public:
  CWindowWnd() : procedure_(*this) {}
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return window_; }
  operator HWND() const { return window_; }

  // Creates the window (hidden unless `style` has kWsVisible), owned by `parent` when given.
  // A coordinate or size of kCwUseDefault leaves the choice to the window (the skin gives
  // the size). nullptr when the window could not be made.
  HWND Create(HWND parent, std::wstring_view name, uint32_t style, uint32_t exStyle,
              const platform::Rect& rect);
  HWND Create(HWND parent, std::wstring_view name, uint32_t style, uint32_t exStyle, int x, int y,
              int cx, int cy);

  // Hides, shows and activates, or shows without activating.
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window and runs a message loop until it is gone, with its owner disabled.
  // The code of the posted close message that ended it (Close), 0 when it ended otherwise.
  // A quit message ends the loop too and is posted again for the loops outside.
  uintptr_t ShowModal();
  // Posts a close message carrying `code`; nothing when the window does not exist.
  void Close(uintptr_t code = 0);
  // Centres the window over its owner, or over the work area when it has none (or the
  // owner is minimised); kept inside the work area.
  void CenterWindow();
  // Sets the window's icon from the icon resource `resourceId`; false when there is none.
  bool SetIcon(int resourceId);

  intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  bool PostMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

  // The style bits given to Create, as adjusted since.
  uint32_t GetWindowStyle() const { return style_; }
  void SetWindowStyle(uint32_t style) { style_ = style; }
  uint32_t GetWindowExStyle() const { return exStyle_; }
  void SetWindowExStyle(uint32_t exStyle) { exStyle_ = exStyle; }

 protected:
  virtual std::wstring GetWindowClassName() const = 0;
  // A window class this one extends; none here (the window system has no classes to extend).
  virtual std::wstring GetSuperClassName() const { return {}; }
  virtual uint32_t GetClassStyle() const;
  // Every message of the window. The default is the window system's default handling.
  virtual intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // After the window is destroyed: the object's last call for it.
  virtual void OnFinalMessage(HWND window);

 private:
  // The window system's entry for this window: keeps the handle, forwards to
  // HandleMessage, and ends with OnFinalMessage.
  class Procedure : public platform::WindowProcedure {
   public:
    explicit Procedure(CWindowWnd& owner) : owner_(owner) {}
    intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override;

   private:
    CWindowWnd& owner_;
  };

  Procedure procedure_;
  HWND window_ = nullptr;
  uint32_t style_ = 0;
  uint32_t exStyle_ = 0;
};

}  // namespace SkinUI
