// What the window manager is told and asked: hints, properties, activation, moves it takes.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_backend.h"

namespace platform::x11 {
namespace {

// The WM_CLASS class of every window.
constexpr char kWindowClass[] = "Quorvane";

// _NET_WM_MOVERESIZE directions.
constexpr long kMoveResizeMove = 8;

long MoveResizeDirection(intptr_t hitTest) {
  switch (hitTest) {
    case kHtTopLeft:
      return 0;
    case kHtTop:
      return 1;
    case kHtTopRight:
      return 2;
    case kHtRight:
      return 3;
    case kHtBottomRight:
      return 4;
    case kHtBottom:
      return 5;
    case kHtBottomLeft:
      return 6;
    case kHtLeft:
      return 7;
    default:
      return kMoveResizeMove;
  }
}

// The startup-notification protocol's quoting of a value: as it is, unless it holds a space,
// a quote or a backslash.
std::string StartupValue(const std::string& value) {
  if (value.find_first_of(" \"\\") == std::string::npos)
    return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

bool X11Backend::HasWindowManager() {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool present = false;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), atoms_->netSupportingWmCheck, 0, 1,
                         False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data) {
    present = format == 32 && items == 1 && *reinterpret_cast<const long*>(data) != 0;
    XFree(data);
  }
  return present;
}

bool X11Backend::SupportsNet(Atom feature) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool supported = false;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), atoms_->netSupported, 0, 4096,
                         False, XA_ATOM, &type, &format, &items, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    supported = format == 32 && std::find(atoms, atoms + items, feature) != atoms + items;
    XFree(data);
  }
  return supported;
}

void X11Backend::SetWindowManagerHints(const WindowOptions& options, const NativeWindow& native) {
  // No decorations: the skin draws the caption and the borders.
  struct {
    unsigned long flags = 2;  // decorations given
    unsigned long functions = 0;
    unsigned long decorations = 0;
    long inputMode = 0;
    unsigned long status = 0;
  } motif;
  XChangeProperty(display_, native.id, atoms_->motifHints, atoms_->motifHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&motif), 5);
  Atom type = atoms_->netTypeNormal;
  if (options.kind == WindowKind::kPopup)
    type = atoms_->netTypePopupMenu;
  else if (options.owner)
    type = atoms_->netTypeDialog;
  XChangeProperty(display_, native.id, atoms_->netWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  if (options.owner) {
    if (NativeWindow* owner = Find(options.owner))
      XSetTransientForHint(display_, native.id, owner->id);
  }
  const std::string title = WideToUtf8(options.title);
  XChangeProperty(display_, native.id, atoms_->netWmName, atoms_->utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XStoreName(display_, native.id, title.c_str());
  // Every window of the installer belongs to the class "Quorvane", which a desktop entry's
  // StartupWMClass names; the instance is the window's own class name.
  std::string instance = WideToUtf8(options.className);
  if (instance.empty())
    instance = "quorvane";
  std::string windowClass = kWindowClass;
  XClassHint classHint{instance.data(), windowClass.data()};
  XSetClassHint(display_, native.id, &classHint);
  // The process behind the window, and the machine it runs on (which makes the process id
  // meaningful to the window manager).
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display_, native.id, atoms_->netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    char* hosts[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(hosts, 1, &machine) != 0) {
      XSetWMClientMachine(display_, native.id, &machine);
      XFree(machine.value);
    }
  }
  SetNormalHints(native);
  XWMHints wmHints{};
  wmHints.flags = InputHint;
  wmHints.input = options.kind == WindowKind::kTopLevel ? True : False;
  XSetWMHints(display_, native.id, &wmHints);
  Atom protocols[] = {atoms_->wmDeleteWindow};
  XSetWMProtocols(display_, native.id, protocols, 1);
}

void X11Backend::SetNormalHints(const NativeWindow& native) {
  XSizeHints sizeHints{};
  sizeHints.flags = USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize;
  sizeHints.x = native.rect.left;
  sizeHints.y = native.rect.top;
  sizeHints.width = native.rect.Width();
  sizeHints.height = native.rect.Height();
  sizeHints.min_width = native.minSize.cx;
  sizeHints.min_height = native.minSize.cy;
  sizeHints.max_width = native.maxSize.cx;
  sizeHints.max_height = native.maxSize.cy;
  XSetWMNormalHints(display_, native.id, &sizeHints);
}

// The launcher that started us announced the start (DESKTOP_STARTUP_ID) and shows a busy
// cursor until it hears the start is complete: once, when the first top-level window shows.
void X11Backend::CompleteStartup(const NativeWindow& native) {
  if (startupCompleted_ || native.kind != WindowKind::kTopLevel)
    return;
  const char* id = std::getenv("DESKTOP_STARTUP_ID");
  if (id == nullptr || *id == '\0')
    return;
  startupCompleted_ = true;
  const std::string startupId = id;
  XChangeProperty(display_, native.id, atoms_->netStartupId, atoms_->utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(startupId.data()),
                  static_cast<int>(startupId.size()));
  SendStartupMessage(native.id, "remove: ID=" + StartupValue(startupId));
}

// A message of the startup-notification protocol: the text with its terminating NUL, in
// pieces of 20 bytes, the first one marked as the beginning.
void X11Backend::SendStartupMessage(Window sender, const std::string& message) {
  const std::string text = message + '\0';
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display_;
  event.xclient.window = sender;
  event.xclient.format = 8;
  constexpr size_t kPiece = sizeof event.xclient.data.b;
  for (size_t at = 0; at < text.size(); at += kPiece) {
    event.xclient.message_type = at == 0 ? atoms_->netStartupInfoBegin : atoms_->netStartupInfo;
    std::fill(std::begin(event.xclient.data.b), std::end(event.xclient.data.b), '\0');
    text.copy(event.xclient.data.b, std::min(kPiece, text.size() - at), at);
    XSendEvent(display_, DefaultRootWindow(display_), False, PropertyChangeMask, &event);
  }
}

void X11Backend::SetSizeLimits(HWND window, Size minimum, Size maximum) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  native->minSize = minimum;
  native->maxSize = maximum;
  SetNormalHints(*native);
  XFlush(display_);
}

void X11Backend::SetIcon(HWND window, const std::vector<IconImage>& sizes) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  // Every size one after the other, each as width, height and its pixels. Format-32
  // properties travel as longs, whatever their size.
  std::vector<unsigned long> data;
  for (const IconImage& icon : sizes) {
    data.push_back(static_cast<unsigned long>(icon.width));
    data.push_back(static_cast<unsigned long>(icon.height));
    data.insert(data.end(), icon.argb.begin(), icon.argb.end());
  }
  XChangeProperty(display_, native->id, atoms_->netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(display_);
}

void X11Backend::SetState(HWND window, WindowState state) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  if (state == WindowState::kMinimized) {
    XIconifyWindow(display_, native->id, DefaultScreen(display_));
    // Without a window manager nothing would take the window away: unmap it.
    if (!HasWindowManager())
      XUnmapWindow(display_, native->id);
  } else if (native->shown) {
    XMapRaised(display_, native->id);
  }
  XFlush(display_);
  WakeIfQueued();
}

void X11Backend::ActivateNative(const NativeWindow& native) {
  if (HasWindowManager() && SupportsNet(atoms_->netActiveWindow)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = native.id;
    event.xclient.message_type = atoms_->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return;
  }
  // Without a window manager the map is done at once, so the window can take the focus.
  XSetInputFocus(display_, native.id, RevertToParent, CurrentTime);
}

bool X11Backend::BeginSizeMove(HWND window, intptr_t hitTest, Point screen) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native || !HasWindowManager() || !SupportsNet(atoms_->netMoveResize)) {
    WakeIfQueued();
    return false;
  }
  // The window manager grabs the pointer itself: the press's own grab must end first.
  XUngrabPointer(display_, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = native->id;
  event.xclient.message_type = atoms_->netMoveResize;
  event.xclient.format = 32;
  event.xclient.data.l[0] = screen.x;
  event.xclient.data.l[1] = screen.y;
  event.xclient.data.l[2] = MoveResizeDirection(hitTest);
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // from an application
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
  WakeIfQueued();
  return true;
}

}  // namespace platform::x11
