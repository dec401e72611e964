// The X11 backend's index: opening the display, the table of our windows, and a window's life
// (made, shown, moved, enabled, destroyed). The rest is one file per job:
//   x11_event_loop.cpp      the descriptor the windows' loop waits on; X events handed out
//   x11_input.cpp           pointer and keys, the input method, focus, pointer grab, cursor
//   x11_window_manager.cpp  hints and properties for the window manager, requests to it
//   x11_clipboard.cpp       the CLIPBOARD selection
//   x11_layered.cpp         frames put on screen, shapes, layered windows and the compositor
//   x11_screen.cpp          the screen's measures
//   x11_atoms.h             the atoms they share
#include "platform/x11/x11_backend.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <string>

#include "platform/debug_output.h"
#include "platform/x11/x11_atoms.h"

namespace platform::x11 {
namespace {

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                            StructureNotifyMask;

int OnXError(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  WriteDebugOutput(std::string("X error: ") + text + " (request " +
                   std::to_string(error->request_code) + ")");
  return 0;
}

int OnXIoError(Display*) {
  WriteDebugOutput("The connection to the X display is lost");
  return 0;
}

}  // namespace

// Xlib would end the process after a lost connection; the windows' loop ends instead, at
// the next look for events.
void X11Backend::OnConnectionLost(Display*, void* backend) {
  static_cast<X11Backend*>(backend)->lost_.store(true);
}

std::unique_ptr<X11Backend> X11Backend::Open() {
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  XVisualInfo wanted{};
  wanted.screen = DefaultScreen(display);
  wanted.visualid = XVisualIDFromVisual(DefaultVisual(display, wanted.screen));
  int count = 0;
  XVisualInfo* info = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
  // The frames are cairo's 32-bit pixels; the default visual must take them as they are.
  const bool usable = info && count > 0 && info->c_class == TrueColor &&
                      (info->depth == 24 || info->depth == 32) && info->red_mask == 0xFF0000 &&
                      info->green_mask == 0xFF00 && info->blue_mask == 0xFF;
  const int depth = usable ? info->depth : 0;
  if (info)
    XFree(info);
  if (!usable) {
    WriteDebugOutput("The X display has no 24-bit true-colour visual");
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<X11Backend>(
      new X11Backend(display, DefaultVisual(display, DefaultScreen(display)), depth));
}

X11Backend::X11Backend(Display* display, Visual* visual, int depth)
    : display_(display), visual_(visual), depth_(depth), atoms_(std::make_unique<Atoms>(display)) {
  XSetErrorHandler(&OnXError);
  XSetIOErrorHandler(&OnXIoError);
  XSetIOErrorExitHandler(display_, &X11Backend::OnConnectionLost, this);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  clipboardOwner_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0,
                                  InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
  XSelectInput(display_, clipboardOwner_, PropertyChangeMask);
  pending_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  events_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
  for (int fd : {ConnectionNumber(display_), pending_.Get()}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(events_.Get(), EPOLL_CTL_ADD, fd, &event);
  }
  XFlush(display_);
}

X11Backend::~X11Backend() {
  for (auto& [hwnd, cursor] : cursors_)
    XFreeCursor(display_, cursor);
  if (lost_.load())
    return;  // nothing can be said to the server any more
  if (inputMethod_)
    XCloseIM(inputMethod_);
  XCloseDisplay(display_);
}

X11Backend::NativeWindow* X11Backend::Find(HWND window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

HWND X11Backend::HandleOf(Window id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

Window X11Backend::NativeWindowOf(HWND window) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  return native ? native->id : 0;
}

bool X11Backend::Create(HWND window, const WindowOptions& options) {
  std::lock_guard lock(mutex_);
  NativeWindow native;
  native.kind = options.kind;
  native.rect = options.rect;
  if (!CreateNative(window, options, native))
    return false;
  windows_[window] = native;
  byId_[native.id] = window;
  XFlush(display_);
  WakeIfQueued();
  return true;
}

bool X11Backend::CreateNative(HWND, const WindowOptions& options, NativeWindow& native) {
  const Window root = DefaultRootWindow(display_);
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask | CWBackPixmap | CWBorderPixel;
  attributes.background_pixmap = None;  // the program draws everything: no flashing
  attributes.border_pixel = 0;
  native.visual = visual_;
  native.depth = depth_;
  if (std::optional<Visual*> argb = LayeredVisual(options.kind)) {
    native.visual = *argb;
    native.depth = 32;
    native.colormap = XCreateColormap(display_, root, *argb, AllocNone);
    attributes.colormap = native.colormap;
    mask |= CWColormap;
  }
  attributes.event_mask = options.kind == WindowKind::kShadow ? ExposureMask : kEventMask;
  if (options.kind != WindowKind::kTopLevel) {
    attributes.override_redirect = True;
    mask |= CWOverrideRedirect;
  }
  const Rect& r = options.rect;
  native.id =
      XCreateWindow(display_, root, r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1),
                    0, native.depth, InputOutput, native.visual, mask, &attributes);
  if (!native.id)
    return false;
  if (options.kind == WindowKind::kShadow)
    LetPointerThrough(native.id);
  CreateInputContext(native);
  SetWindowManagerHints(options, native);
  return true;
}

void X11Backend::Destroy(HWND window) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  if (grabbed_ == window) {
    XUngrabPointer(display_, CurrentTime);
    grabbed_ = nullptr;
  }
  if (native->inputContext)
    XDestroyIC(native->inputContext);
  XDestroyWindow(display_, native->id);
  if (native->colormap)
    XFreeColormap(display_, native->colormap);
  byId_.erase(native->id);
  windows_.erase(window);
  XFlush(display_);
}

void X11Backend::Show(HWND window, bool show, bool activate) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  native->shown = show;
  // A shadow without a compositor would be a black box.
  if (show && native->depth != 32 && native->kind == WindowKind::kShadow)
    return;
  if (show) {
    XMapRaised(display_, native->id);
    if (activate)
      ActivateNative(*native);
    CompleteStartup(*native);
  } else {
    XUnmapWindow(display_, native->id);
  }
  XFlush(display_);
  WakeIfQueued();
}

void X11Backend::Move(HWND window, const Rect& rect) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  native->rect = rect;
  XMoveResizeWindow(display_, native->id, rect.left, rect.top, std::max(rect.Width(), 1),
                    std::max(rect.Height(), 1));
  XFlush(display_);
}

void X11Backend::Enable(HWND window, bool enable) {
  std::lock_guard lock(mutex_);
  if (NativeWindow* native = Find(window))
    native->enabled = enable;
}

}  // namespace platform::x11
