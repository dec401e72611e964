/*
 * Configures a skinned window from its constructor arguments, strips the caption and maximise
 * styles on init, and builds a CWndShadow from the skin's custom window attributes. Every window
 * message passes through the shadow before WindowImplBase's handling. Escape key-downs return here
 * without ever reaching WindowImplBase::MessageHandler, which would close the window.
 */
#include "skin/window/skin_frame.h"

#include <utility>

#include "skin/controls/combo.h"
#include "skin/core/attribute_values.h"
#include "skin/window/window_styles.h"

namespace SkinUI {

CSkinFrame::CSkinFrame(int resourceType, int resourceId, std::wstring skinFolder,
                       std::wstring skinFile, std::wstring className)
    : resourceType_(resourceType),
      resourceId_(resourceId),
      skinFolder_(std::move(skinFolder)),
      skinFile_(std::move(skinFile)),
      className_(std::move(className)) {}

CSkinFrame::~CSkinFrame() {
  // While the shadow still follows the window.
  if (GetHWND() != nullptr)
    platform::DestroyWindow(GetHWND());
}

void CSkinFrame::InitWindow() {
  // Runs after the skin is attached (WindowImplBase::OnCreate calls InitWindow last), so the
  // custom attributes read below are already loaded.
  SetWindowStyle(GetWindowStyle() & ~(kWsCaption | kWsMaximizeBox));
  CreateShadow();
}

void CSkinFrame::CreateShadow() {
  CSkinManagerUI& manager = GetManager();
  auto attribute = [&manager](std::wstring_view name) { return manager.GetCustomAttribute(name); };
  const std::wstring* show = attribute(L"showshadow");
  // Any value other than "true", case ignored, means no shadow, and then no other shadow attribute
  // is read.
  if (show == nullptr || !EqualsNoCase(*show, L"true"))
    return;
  // The shadow is created for this window before any of its settings are applied.
  shadow_.Create(GetHWND());
  // Each setter refuses a value beyond its limit; the default stays then.
  if (const std::wstring* image = attribute(L"shadowimage")) {
    const std::wstring* corner = attribute(L"shadowcorner");
    const std::wstring* hole = attribute(L"shadowholeoffset");
    // A missing corner or hole offset becomes an empty Rect.
    shadow_.SetImage(manager.GetImage(*image), corner ? ParseRect(*corner) : Rect{},
                     hole ? ParseRect(*hole) : Rect{});
  }
  if (const std::wstring* size = attribute(L"shadowsize"))
    shadow_.SetSize(ParseInt(*size));
  if (const std::wstring* sharpness = attribute(L"shadowsharpness"))
    shadow_.SetSharpness(ParseInt(*sharpness));
  if (const std::wstring* darkness = attribute(L"shadowdarkness"))
    shadow_.SetDarkness(ParseInt(*darkness));
  if (const std::wstring* position = attribute(L"shadowposition")) {
    // The parsed size's cx and cy become the shadow's x and y offsets.
    const Size offset = ParseSize(*position);
    shadow_.SetPosition(offset.cx, offset.cy);
  }
  if (const std::wstring* color = attribute(L"shadowcolor"))
    shadow_.SetColor(ParseColor(*color));
}

intptr_t CSkinFrame::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The shadow hears the message even when the base handler consumes it.
  shadow_.OnParentMessage(message, wParam, lParam);
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

intptr_t CSkinFrame::MessageHandler(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                    bool& handled) {
  if (message == platform::kWmKeyDown && wParam == platform::kVkEscape) {
    // Keys meant for a modal dialog over this window are the dialog's business.
    const bool mine = GetHWND() != nullptr && platform::IsWindowEnabled(GetHWND());
    // Swallowed only when this window is enabled and no dropped combo has focus; in either other
    // case handled stays false, but the base handler is still skipped.
    handled = mine && !FocusTakesEscape();
    return 0;
  }
  return WindowImplBase::MessageHandler(message, wParam, lParam, handled);
}

bool CSkinFrame::FocusTakesEscape() const {
  // The focus may be null or any control; dynamic_cast gives null for anything but a combo.
  const auto* combo = dynamic_cast<const CComboUI*>(GetManager().GetFocus());
  return combo != nullptr && combo->IsDropped();
}

}  // namespace SkinUI
