// The event loop: the descriptor the windows' loop waits on, and X events handed out.
#include <unistd.h>

#include <cstdint>

#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_backend.h"

namespace platform::x11 {
namespace {

// Real ConfigureNotify coordinates are relative to the parent, which may be a window manager's
// frame, while a sent event already carries root coordinates. Otherwise the window's origin is
// translated to the root: a frame at 100,50 with the window at 4,20 inside it gives 104,70.
Rect RootRectOf(Display* display, Window id, const XConfigureEvent& event) {
  if (event.send_event)
    return {event.x, event.y, event.x + event.width, event.y + event.height};
  int x = event.x;
  int y = event.y;
  Window child = 0;
  XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y, x + event.width, y + event.height};
}

}  // namespace

int X11Backend::EventFd() {
  return events_.Get();
}

void X11Backend::Wake() {
  const uint64_t one = 1;
  // Adds one to pending_'s count, and ProcessEvents reads the 8 bytes back.
  [[maybe_unused]] ssize_t written = ::write(pending_.Get(), &one, sizeof one);
}

// Events already read into Xlib's queue leave the connection's descriptor quiet, so a wait on the
// descriptor alone would sleep past them. This wakes the loop whenever a call that read the
// connection left events behind.
void X11Backend::WakeIfQueued() {
  if (XQLength(display_) > 0)
    Wake();
}

void X11Backend::ProcessEvents() {
  std::lock_guard lock(mutex_);
  uint64_t drained = 0;
  // The wake-up count is drained first, so a Wake that arrives during the work below causes
  // another pass.
  [[maybe_unused]] ssize_t read = ::read(pending_.Get(), &drained, sizeof drained);
  // Once the connection is lost, a quit with code 1 is posted a single time and nothing more is
  // read.
  if (lost_.load()) {
    if (!quitPosted_)
      PostQuitMessage(1);
    quitPosted_ = true;
    return;
  }
  // Present sets this after the first frame, and the input method is opened here, under the lock,
  // before any keys are read.
  if (inputMethodDue_)
    OpenInputMethod();
  // XPending flushes and reads the connection; the loop also stops as soon as the connection is
  // reported lost.
  while (!lost_.load() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (XFilterEvent(&event, None))
      continue;  // the input method's
    HandleEvent(event);
  }
  XFlush(display_);
}

void X11Backend::HandleEvent(XEvent& event) {
  if (event.type == SelectionRequest) {
    AnswerSelectionRequest(event.xselectionrequest);
    return;
  }
  if (event.type == SelectionClear) {
    // Another client took the clipboard, so our text is dropped; from then on ClipboardText asks
    // the new owner.
    if (event.xselectionclear.selection == atoms_->clipboard)
      clipboard_.clear();
    return;
  }
  // Events for windows missing from the table are ignored.
  const HWND window = HandleOf(event.xany.window);
  NativeWindow* native = window ? Find(window) : nullptr;
  if (!native)
    return;
  switch (event.type) {
    case Expose:
      DeliverExposed(window,
                     {event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                      event.xexpose.y + event.xexpose.height});
      break;
    case MapNotify:
      native->mapped = true;
      // Only top-level windows report minimising; a map always means not minimised.
      if (native->kind == WindowKind::kTopLevel)
        DeliverMinimized(window, false);
      break;
    case UnmapNotify:
      native->mapped = false;
      // Shown, yet off the screen: the window manager minimised it (or, without one,
      // another client unmapped it). A window we hide ourselves is not shown any more.
      if (native->kind == WindowKind::kTopLevel && native->shown)
        DeliverMinimized(window, true);
      break;
    case ConfigureNotify:
      HandleConfigure(window, event.xconfigure);
      break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case LeaveNotify:
      if (native->enabled)
        HandlePointer(window, event);
      break;
    case KeyPress:
    case KeyRelease:
      if (native->enabled)
        HandleKey(window, event.xkey);
      break;
    case FocusIn:
    case FocusOut:
      HandleFocus(window, event.xfocus);
      break;
    case ClientMessage:
      HandleClientMessage(window, event.xclient);
      break;
    default:
      break;
  }
}

void X11Backend::HandleClientMessage(HWND window, const XClientMessageEvent& event) {
  // Only 32-bit client messages carry the longs read below.
  if (event.format != 32)
    return;
  if (event.message_type == atoms_->wmProtocols &&
      static_cast<Atom>(event.data.l[0]) == atoms_->wmDeleteWindow) {
    // The window manager's close request becomes the same close command that Alt+F4 gives in
    // HandleKey.
    DeliverInput(window, kWmSysCommand, kScClose, 0);
    return;
  }
  if (event.message_type == atoms_->message) {
    // Numbers only; the allow-list of the window decides.
    DeliverExternalMessage(window, static_cast<uint32_t>(event.data.l[0]),
                           static_cast<uint32_t>(event.data.l[1]),
                           static_cast<uint32_t>(event.data.l[2]));
  }
}

void X11Backend::HandleConfigure(HWND window, const XConfigureEvent& event) {
  NativeWindow* native = Find(window);
  const Rect rect = RootRectOf(display_, event.window, event);
  // Our own moves come back too; only what someone else did is news.
  if (rect == native->rect)
    return;
  native->rect = rect;
  DeliverMoved(window, rect);
}

}  // namespace platform::x11
