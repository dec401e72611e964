#include "skin/window/window_wnd.h"

#include <optional>

#include "skin/core/skin_manager.h"
#include "skin/window/window_styles.h"

namespace SkinUI {

namespace {

// Where and how large a window starts when its creator leaves the choice to it; the skin
// sets the real size as it builds.
constexpr platform::Rect kDefaultRect = {0, 0, 400, 300};

// Keeps [start, start + length) inside [low, high) where it can: a start before `low` moves
// onto it, otherwise an end beyond `high` moves back onto it.
int ClampAxis(int start, int length, int low, int high) {
  if (start < low)
    return low;
  if (start + length > high)
    return high - length;
  return start;
}

}  // namespace

CWindowWnd::~CWindowWnd() {
  // A window that outlives its object would call into freed memory.
  if (window_ != nullptr)
    platform::DestroyWindow(window_);
}

HWND CWindowWnd::Create(HWND parent, std::wstring_view name, uint32_t style, uint32_t exStyle,
                        int x, int y, int cx, int cy) {
  platform::Rect rect = kDefaultRect;
  if (x != kCwUseDefault && y != kCwUseDefault)
    rect.Offset(x, y);
  if (cx != kCwUseDefault && cy != kCwUseDefault) {
    rect.right = rect.left + cx;
    rect.bottom = rect.top + cy;
  }
  return Create(parent, name, style, exStyle, rect);
}

HWND CWindowWnd::Create(HWND parent, std::wstring_view name, uint32_t style, uint32_t exStyle,
                        const platform::Rect& rect) {
  if (window_ != nullptr)
    return nullptr;
  style_ = style;
  exStyle_ = exStyle;
  platform::WindowOptions options;
  options.owner = parent;
  options.title = name;
  options.className = GetWindowClassName();
  options.rect = rect;
  // The handle is kept as the first message arrives, so the creation messages see it.
  const HWND window = platform::CreateWindow(&procedure_, options);
  if (window != nullptr && (style_ & kWsVisible) != 0)
    platform::ShowWindow(window, true, true);
  return window;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (window_ != nullptr)
    platform::ShowWindow(window_, show, takeFocus);
}

uintptr_t CWindowWnd::ShowModal() {
  // Only locals from here on: the window may end its object in OnFinalMessage.
  const HWND window = window_;
  if (window == nullptr)
    return 0;
  const HWND owner = platform::GetOwner(window);
  // An owner that was disabled already (by an outer dialog) stays so afterwards.
  const bool ownerWasEnabled = owner != nullptr && platform::IsWindowEnabled(owner);
  bool ownerReleased = false;
  auto releaseOwner = [&] {
    if (ownerReleased || owner == nullptr)
      return;
    ownerReleased = true;
    if (ownerWasEnabled && platform::IsWindow(owner)) {
      platform::EnableWindow(owner, true);
      platform::SetFocus(owner);
    }
  };

  platform::ShowWindow(window, true, true);
  if (owner != nullptr)
    platform::EnableWindow(owner, false);
  uintptr_t result = 0;
  std::optional<int> quit;
  platform::Message msg;
  while (platform::IsWindow(window)) {
    if (!platform::GetMessage(msg)) {
      quit = static_cast<int>(msg.wParam);
      break;
    }
    if (msg.window == window && msg.message == platform::kWmClose) {
      result = msg.wParam;
      // Before the window goes, so the focus can return to the owner.
      releaseOwner();
    }
    if (!CSkinManagerUI::TranslateMessage(msg))
      platform::DispatchMessage(msg);
  }
  releaseOwner();
  if (quit)
    platform::PostQuitMessage(*quit);
  return result;
}

void CWindowWnd::Close(uintptr_t code) {
  if (window_ != nullptr && platform::IsWindow(window_))
    platform::PostMessage(window_, platform::kWmClose, code, 0);
}

void CWindowWnd::CenterWindow() {
  if (window_ == nullptr)
    return;
  const platform::Rect rect = platform::GetWindowRect(window_);
  const HWND owner = platform::GetOwner(window_);
  const platform::Rect work = platform::GetWorkArea(owner != nullptr ? owner : window_);
  const platform::Rect center =
      owner != nullptr && !platform::IsIconic(owner) ? platform::GetWindowRect(owner) : work;
  const int width = rect.Width();
  const int height = rect.Height();
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  x = ClampAxis(x, width, work.left, work.right);
  y = ClampAxis(y, height, work.top, work.bottom);
  platform::MoveWindow(window_, {x, y, x + width, y + height});
}

bool CWindowWnd::SetIcon(int resourceId) {
  if (window_ == nullptr)
    return false;
  // Every size the resource holds: the desktop picks the one that fits each place.
  const std::vector<platform::IconImage> icon = platform::LoadIconResource(resourceId);
  if (icon.empty())
    return false;
  platform::SetWindowIcons(window_, icon);
  return true;
}

intptr_t CWindowWnd::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return window_ != nullptr ? platform::SendMessage(window_, message, wParam, lParam) : 0;
}

bool CWindowWnd::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return window_ != nullptr && platform::PostMessage(window_, message, wParam, lParam);
}

uint32_t CWindowWnd::GetClassStyle() const {
  return kCsDblClks;
}

intptr_t CWindowWnd::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::DefWindowProc(window_, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND window) {
  (void)window;
}

intptr_t CWindowWnd::Procedure::HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                                              intptr_t lParam) {
  if (owner_.window_ == nullptr)
    owner_.window_ = window;
  const intptr_t result = owner_.HandleMessage(message, wParam, lParam);
  if (message == platform::kWmNcDestroy) {
    owner_.window_ = nullptr;
    // The last use of the object: it may delete itself here.
    owner_.OnFinalMessage(window);
  }
  return result;
}

}  // namespace SkinUI
