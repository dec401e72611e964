// Bringing the window of another process of ours to the front: a second start of the
// installer asks the window manager to activate the first one's window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/x11_windows.h"

namespace platform::x11 {
namespace {

// The WM_CLASS class of every window of the installer.
constexpr char kWindowClass[] = "Quorvane";
// _NET_ACTIVE_WINDOW's source indication of a pager or other tool acting for the user, which
// focus-stealing prevention lets through: the user did start the installer again.
constexpr long kSourceUserTool = 2;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Errors of requests about a window that may be gone are expected, not fatal. Xlib's handler
// is process-wide; this connection is the only one that makes such requests while it is set.
int errorCount = 0;
int CountError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

class ExpectedErrors {
 public:
  explicit ExpectedErrors(Display* display) : display_(display) {
    XSync(display_, False);
    errorCount = 0;
    previous_ = XSetErrorHandler(&CountError);
  }
  ~ExpectedErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  // Whether a request since the start (or the last call) failed.
  bool Failed() {
    XSync(display_, False);
    const bool failed = errorCount != 0;
    errorCount = 0;
    return failed;
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// The one 32-bit cardinal of `property`, if the window has it.
bool ReadCardinal(Display* display, Window window, Atom property, unsigned long* value) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type,
                                       &format, &count, &after, &data) == Success &&
                    type == XA_CARDINAL && format == 32 && count == 1;
  if (read)
    *value = *reinterpret_cast<unsigned long*>(data);
  if (data)
    XFree(data);
  return read;
}

// Whether the window's WM_CLASS class is the installer's.
bool HasOurClass(Display* display, Window window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0)
    return false;
  const bool ours = hint.res_class != nullptr && std::strcmp(hint.res_class, kWindowClass) == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return ours;
}

// Whether the window names this machine in WM_CLIENT_MACHINE, so that its process id is one
// of this machine's.
bool RunsHere(Display* display, Window window) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0)
    return false;
  XTextProperty machine{};
  if (XGetWMClientMachine(display, window, &machine) == 0)
    return false;
  const bool here = machine.value != nullptr && machine.format == 8 &&
                    std::string(reinterpret_cast<char*>(machine.value), machine.nitems) == host;
  XFree(machine.value);
  return here;
}

// Whether `pid` is another process of this user.
bool IsOtherProcessOfOurs(unsigned long pid) {
  if (pid == 0 || pid == static_cast<unsigned long>(getpid()))
    return false;
  struct stat info {};
  const std::string folder = "/proc/" + std::to_string(pid);
  return ::stat(folder.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

// A current server time: the time stamp of a property change on a window of our own.
Time CurrentServerTime(Display* display) {
  const Window own = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0,
                                   InputOnly, CopyFromParent, 0, nullptr);
  XSelectInput(display, own, PropertyChangeMask);
  const Atom stamp = XInternAtom(display, "_QUORVANE_TIME_STAMP", False);
  XChangeProperty(display, own, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XWindowEvent(display, own, PropertyChangeMask, &event);
  XDestroyWindow(display, own);
  return event.xproperty.time;
}

}  // namespace

bool ActivateWindowOfOurs(unsigned long target) {
  if (target == 0)
    return false;
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display)
    return false;
  Display* d = display.get();
  ExpectedErrors errors(d);
  // A window named in a file could be anything by now: only a top-level window of the
  // installer, run by this user on this machine, is asked for.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, target, &attributes) == 0 || errors.Failed())
    return false;
  unsigned long pid = 0;
  const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
  if (!HasOurClass(d, target) || !RunsHere(d, target) || !ReadCardinal(d, target, netWmPid, &pid) ||
      errors.Failed() || !IsOtherProcessOfOurs(pid))
    return false;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourceUserTool;
  event.xclient.data.l[1] = static_cast<long>(CurrentServerTime(d));
  event.xclient.data.l[2] = None;  // no window of ours is active
  // Where no window manager runs, nobody takes the request and nothing happens.
  const Status sent = XSendEvent(d, DefaultRootWindow(d), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
  return sent != 0 && !errors.Failed();
}

}  // namespace platform::x11
