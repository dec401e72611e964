// Input: pointer and keys as the desktop's messages, input method, focus, grab and cursor.
#include <X11/cursorfont.h>

#include <cstdlib>
#include <string_view>

#include "platform/text_encoding.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_keys.h"

namespace platform::x11 {
namespace {

// The desktop's double-click limits.
constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;
constexpr intptr_t kKeyDownFlags = 1;
constexpr intptr_t kKeyUpFlags = 0xC0000001;

// Only buttons 1 and 3, Shift and Control are passed on; other buttons and modifiers are dropped.
// X reports the state from before the event.
uintptr_t KeyState(unsigned int state) {
  uintptr_t keys = 0;
  if (state & Button1Mask)
    keys |= kMkLButton;
  if (state & Button3Mask)
    keys |= kMkRButton;
  if (state & ShiftMask)
    keys |= kMkShift;
  if (state & ControlMask)
    keys |= kMkControl;
  return keys;
}

unsigned int FontCursorShape(Cursor cursor) {
  switch (cursor) {
    case Cursor::kHand:
      return XC_hand2;
    case Cursor::kIBeam:
      return XC_xterm;
    case Cursor::kWait:
      return XC_watch;
    case Cursor::kSizeWE:
      return XC_sb_h_double_arrow;
    case Cursor::kSizeNS:
      return XC_sb_v_double_arrow;
    case Cursor::kSizeNWSE:
      return XC_bottom_right_corner;
    case Cursor::kSizeNESW:
      return XC_bottom_left_corner;
    case Cursor::kArrow:
      break;
  }
  // kArrow and any kind without its own shape get the left pointer.
  return XC_left_ptr;
}

}  // namespace

void X11Backend::HandlePointer(HWND window, XEvent& event) {
  switch (event.type) {
    case MotionNotify: {
      // Only the latest position matters.
      while (XCheckTypedWindowEvent(display_, event.xany.window, MotionNotify, &event)) {
      }
      const XMotionEvent& motion = event.xmotion;
      DeliverPointer(window, kWmMouseMove, KeyState(motion.state), {motion.x_root, motion.y_root});
      break;
    }
    case LeaveNotify:
      // Crossings caused by grabs, and moves into a child window (NotifyInferior), do not count as
      // leaving.
      if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior)
        DeliverInput(window, kWmMouseLeave, 0, 0);
      break;
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& button = event.xbutton;
      const bool press = event.type == ButtonPress;
      const Point at{button.x_root, button.y_root};
      uintptr_t keys = KeyState(button.state);
      // Buttons 4 and 5 are the wheel: each press sends one message, and releases send none.
      if (button.button == Button4 || button.button == Button5) {
        if (!press)
          break;
        // Button5 with Shift held gives -120, which as 16 bits is 0xFF88, so wParam is 0xFF880000
        // | kMkShift: the delta goes in the high word and the key flags in the low word.
        const int delta = button.button == Button4 ? 120 : -120;
        const auto wParam = static_cast<uintptr_t>(
            (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | keys);
        DeliverInput(window, kWmMouseWheel, wParam, MakeLParam(at.x, at.y));
        break;
      }
      if (button.button == Button1) {
        // Because the state predates the event, a press adds the button's own flag and a release
        // removes it.
        keys = press ? keys | kMkLButton : keys & ~kMkLButton;
        uint32_t message = press ? kWmLButtonDown : kWmLButtonUp;
        if (press) {
          // Needs the same X window, at most 500 ms and at most 4 pixels on each axis since the
          // last press. For example, a press at t=1000 on (10,10) and another at t=1300 on (12,13)
          // qualify.
          const bool twice = lastPressWindow_ == button.window &&
                             button.time - lastPressTime_ <= kDoubleClickMs &&
                             std::abs(at.x - lastPressPoint_.x) <= kDoubleClickDistance &&
                             std::abs(at.y - lastPressPoint_.y) <= kDoubleClickDistance;
          if (twice)
            message = kWmLButtonDblClk;
          // A third press starts over rather than making another double click.
          lastPressWindow_ = twice ? 0 : button.window;
          lastPressTime_ = button.time;
          lastPressPoint_ = at;
        }
        DeliverPointer(window, message, keys, at);
      } else if (button.button == Button3) {
        keys = press ? keys | kMkRButton : keys & ~kMkRButton;
        DeliverPointer(window, press ? kWmRButtonDown : kWmRButtonUp, keys, at);
      }
      break;
    }
    default:
      break;
  }
}

void X11Backend::HandleKey(HWND window, XKeyEvent& event) {
  NativeWindow* native = Find(window);
  char text[64] = {};
  KeySym keysym = NoSymbol;
  int length = 0;
  // Input-method lookup is done on presses only; releases, and windows without an input context,
  // use XLookupString. One byte is held back so the buffer stays NUL-terminated.
  if (event.type == KeyPress && native->inputContext) {
    Status status = 0;
    length =
        Xutf8LookupString(native->inputContext, &event, text, sizeof text - 1, &keysym, &status);
    // A lookup without characters sends no text; a lookup without a keysym falls back to the key's
    // unshifted keysym.
    if (status != XLookupChars && status != XLookupBoth)
      length = 0;
    if (status != XLookupKeySym && status != XLookupBoth)
      keysym = XLookupKeysym(&event, 0);
  } else {
    length = XLookupString(&event, text, sizeof text - 1, &keysym, nullptr);
  }
  // The unshifted keysym wins where the key has one, so a and Shift+a both give 'A'; the looked-up
  // symbol is only a fallback.
  const uint32_t virtualKey =
      VirtualKeyOf(XLookupKeysym(&event, 0) != NoSymbol ? XLookupKeysym(&event, 0) : keysym);
  // Alt counts as held either through the modifier state or because the key is itself an Alt key,
  // so Alt's own press and release also go out as system keys.
  const bool alt = (event.state & Mod1Mask) != 0 || virtualKey == kVkMenu;
  if (event.type == KeyRelease) {
    // An auto-repeated key comes as release and press at the same moment: no release then.
    if (XEventsQueued(display_, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.time == event.time &&
          next.xkey.keycode == event.keycode)
        return;
    }
    if (virtualKey)
      DeliverInput(window, alt ? kWmSysKeyUp : kWmKeyUp, virtualKey, kKeyUpFlags);
    return;
  }
  // With Alt held, F4 becomes a close command, other keys become system keys, and no characters
  // are delivered.
  if (alt) {
    if (virtualKey == kVkF4)
      DeliverInput(window, kWmSysCommand, kScClose, 0);
    else if (virtualKey)
      DeliverInput(window, kWmSysKeyDown, virtualKey, kKeyDownFlags);
    return;
  }
  if (virtualKey)
    DeliverInput(window, kWmKeyDown, virtualKey, kKeyDownFlags);
  if (length <= 0)
    return;
  // The UTF-8 text can hold several characters, for example a composed sequence; each is delivered
  // on its own after the key-down.
  for (wchar_t character : Utf8ToWide(std::string_view(text, static_cast<size_t>(length)))) {
    if (character != 0x7F)  // Delete is a key, not a character
      DeliverInput(window, kWmChar, static_cast<uintptr_t>(character), kKeyDownFlags);
  }
}

void X11Backend::HandleFocus(HWND window, const XFocusChangeEvent& event) {
  // Focus changes from grabs, changes relative to the pointer and moves between a window and its
  // child are ignored.
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyPointer ||
      event.detail == NotifyInferior)
    return;
  NativeWindow* native = Find(window);
  if (event.type == FocusIn) {
    if (native->inputContext)
      XSetICFocus(native->inputContext);
    // Focus moving between our own windows is the shared code's business.
    if (!focusInProcess_)
      DeliverInput(window, kWmSetFocus, 0, 0);
    focusInProcess_ = true;
    return;
  }
  if (native->inputContext)
    XUnsetICFocus(native->inputContext);
  Window focus = 0;
  int revert = 0;
  // The server is asked where the focus went; kill-focus is delivered only if it left all of our
  // windows, so moving between our windows sends neither message.
  XGetInputFocus(display_, &focus, &revert);
  if (!byId_.contains(focus)) {
    focusInProcess_ = false;
    DeliverInput(window, kWmKillFocus, 0, 0);
  }
}

void X11Backend::Focus(HWND window) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  // Only mapped top-level windows are raised and focused; any other window is left alone.
  if (!native || native->kind != WindowKind::kTopLevel || !native->mapped)
    return;
  XRaiseWindow(display_, native->id);
  XSetInputFocus(display_, native->id, RevertToParent, CurrentTime);
  focusInProcess_ = true;  // the FocusIn that follows is no news
  if (native->inputContext)
    XSetICFocus(native->inputContext);
  XFlush(display_);
}

void X11Backend::Capture(HWND window) {
  std::lock_guard lock(mutex_);
  // A null or unknown window releases any grab instead of taking one.
  NativeWindow* native = window ? Find(window) : nullptr;
  if (!native) {
    if (grabbed_)
      XUngrabPointer(display_, CurrentTime);
    grabbed_ = nullptr;
    XFlush(display_);
    return;
  }
  // With owner_events True, events over our other windows still go to them, and everything else
  // goes to this window. grabbed_ keeps the window only if the grab succeeded.
  const int result = XGrabPointer(display_, native->id, True,
                                  ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  grabbed_ = result == GrabSuccess ? window : nullptr;
  // XGrabPointer waits for the server's reply, which can leave events queued.
  WakeIfQueued();
}

::Cursor X11Backend::FontCursor(Cursor cursor) {
  // Each cursor kind is created once, on first use, and reused from cursors_ afterwards.
  auto it = cursors_.find(cursor);
  if (it != cursors_.end())
    return it->second;
  const ::Cursor made = XCreateFontCursor(display_, FontCursorShape(cursor));
  cursors_[cursor] = made;
  return made;
}

void X11Backend::SetCursor(HWND window, Cursor cursor) {
  std::lock_guard lock(mutex_);
  if (NativeWindow* native = Find(window)) {
    XDefineCursor(display_, native->id, FontCursor(cursor));
    XFlush(display_);
  }
}

void X11Backend::CreateInputContext(NativeWindow& native) {
  // Only top-level windows get an input context, one each, and only once the input method is open;
  // OpenInputMethod makes contexts for the windows that already exist.
  if (!inputMethod_ || native.kind != WindowKind::kTopLevel || native.inputContext)
    return;
  // With the Nothing styles the input method draws nothing in our windows, and finished text
  // arrives through Xutf8LookupString.
  native.inputContext = XCreateIC(inputMethod_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, native.id, XNFocusWindow, native.id, nullptr);
}

// Opening the input method reads the locale's whole compose table, tens of milliseconds:
// it waits until the first frame is on screen. Keys before it go without composing.
void X11Backend::OpenInputMethod() {
  inputMethodDue_ = false;
  // Marked as opened even if XOpenIM fails, so Present does not schedule it again.
  inputMethodOpened_ = true;
  inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  if (!inputMethod_)
    return;
  Window focus = 0;
  int revert = 0;
  // The window that has the focus now also gets input-method focus, because its FocusIn came
  // before its context existed.
  XGetInputFocus(display_, &focus, &revert);
  for (auto& [hwnd, native] : windows_) {
    CreateInputContext(native);
    if (native.inputContext && native.id == focus)
      XSetICFocus(native.inputContext);
  }
}

}  // namespace platform::x11
