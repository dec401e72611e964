// The window system as the skin framework and the windows use it: windows that belong to the
// thread that created them, a message queue per thread, timers, painting into a surface,
// mouse capture, keyboard focus and the clipboard.
//
// Two backends implement it (platform/window_backend.h): X11 on a display, and a headless
// one whose windows are in-memory surfaces driven by tests (platform/headless_windows.h).
// The queue, PostMessage from any thread, timers and nested message loops are shared by both.
//
// Every function here except PostMessage is called on the thread that owns the window (or,
// for the loop functions, on the thread whose queue is meant).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/win_defs.h"
#include "platform/window_region.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

struct Message {
  HWND window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// What receives the messages of one window.
class WindowProcedure {
 public:
  virtual ~WindowProcedure() = default;
  virtual intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) = 0;
};

enum class WindowKind {
  kTopLevel,  // an application window or dialog, borderless: the skin draws everything
  kPopup,     // a drop-down list: no taskbar entry, never takes the focus from its owner
  kShadow,    // a window's drop shadow: per-pixel alpha, mouse passes through, never focused
};

struct WindowOptions {
  WindowKind kind = WindowKind::kTopLevel;
  HWND owner = nullptr;
  std::wstring title;
  std::wstring className;
  Rect rect;  // window rectangle on the screen; the client area is the whole window
};

enum class Cursor { kArrow, kHand, kIBeam, kWait, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW };

// Whether a display-less process has a window system: false until a backend is chosen.
bool HasWindowSystem();

// Windows. Creation sends kWmCreate, then (for a top-level window) kWmGetMinMaxInfo, then
// kWmSize with the client size (wParam 0, lParam width/height packed with MakeLParam; lParam
// of kWmCreate points at the options); a
// procedure that answers kWmCreate with -1 makes creation fail (nullptr, after kWmDestroy and
// kWmNcDestroy). DestroyWindow destroys the windows it owns first, then sends kWmDestroy and
// kWmNcDestroy; afterwards the handle is invalid for good (handles are never reused) and
// messages and timers still queued for it are dropped. A window is created hidden.
HWND CreateWindow(WindowProcedure* procedure, const WindowOptions& options);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
HWND GetOwner(HWND window);
void ShowWindow(HWND window, bool show, bool activate);
bool IsWindowVisible(HWND window);
void EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
// Moves and resizes (screen coordinates); sends kWmMove and, when the size changed, kWmSize
// (and the whole window is to be painted again).
bool MoveWindow(HWND window, const Rect& rect);
Rect GetWindowRect(HWND window);
Size GetClientSize(HWND window);
// Minimised and maximised windows. MinimizeWindow sends kWmSize with kSizeMinimized (lParam
// 0) and the window is not painted until restored; MaximizeWindow keeps the window's
// rectangle and covers the work area, sending kWmMove and kWmSize with kSizeMaximized;
// RestoreWindow brings back the kept rectangle (or the state before a minimise) with
// kWmSize kSizeRestored (or kSizeMaximized when it returns to a maximised state). The
// default handling of kWmSysCommand kScMinimize, kScMaximize and kScRestore calls these.
void MinimizeWindow(HWND window);
void MaximizeWindow(HWND window);
void RestoreWindow(HWND window);
bool IsIconic(HWND window);
bool IsZoomed(HWND window);
// The window's shape (window coordinates); none: the whole rectangle. The display shows
// only the pixels inside, and pointer input outside it goes to what is behind.
void SetWindowRegion(HWND window, std::optional<WindowRegion> region);
std::optional<WindowRegion> GetWindowRegion(HWND window);
// The usable part of the screen the window is on (the whole screen where the backend knows
// no panels), in screen coordinates.
Rect GetWorkArea(HWND window);
// kWmGetMinMaxInfo's lParam points to one: the rectangle of the maximised window and the
// sizes the pointer may make the window, in screen coordinates.
struct MinMaxInfo {
  Size maxSize;
  Point maxPosition;
  Size minTrackSize;
  Size maxTrackSize;
};
// The largest tracking size: X's own limit.
inline constexpr int kMaxTrackSize = 32767;
// What the window may be: kWmGetMinMaxInfo with a MinMaxInfo filled with the defaults (the
// work area when maximised, tracking sizes from 1x1 to kMaxTrackSize) for the window to
// change. Creation asks once, after kWmCreate, and hands the tracking sizes to the window
// manager; resizing by the pointer keeps to them and MaximizeWindow takes the maximised
// rectangle, each asking again.
MinMaxInfo GetMinMaxInfo(HWND window);
// Keyboard focus, capture and the active window are kept per thread, as on the desktop.
// SetFocus sends kWmKillFocus (wParam: the new focus) to the old focus window and
// kWmSetFocus (wParam: the old one) to the new; nullptr removes the focus; a disabled window
// cannot take it. A hidden, disabled or destroyed window loses focus and capture.
void SetFocus(HWND window);
HWND GetFocus();
// Activates a top-level window: kWmNcActivate and kWmActivate (wParam 0) to the window that
// was active, kWmNcActivate and kWmActivate (wParam 1) to this one, then the focus.
// ShowWindow with `activate` does this too; pop-ups and shadows are never activated.
void SetForegroundWindow(HWND window);
// Pointer input goes to the capture window wherever the pointer is; the window that loses
// the capture gets kWmCaptureChanged (lParam: the new capture window or 0).
void SetCapture(HWND window);
void ReleaseCapture();
HWND GetCapture();
void SetCursor(HWND window, Cursor cursor);
// Text of the clipboard; empty where the backend has none.
std::wstring GetClipboardText();
void SetClipboardText(const std::wstring& text);

// Whether the desktop blends windows with per-pixel alpha, so that a shadow window can be
// shown; without it there is no shadow (a shadow window would show black).
bool HasCompositor();
// Shows `surface` (CAIRO_FORMAT_ARGB32, premultiplied, the window's client size) as the
// whole content of a shadow window, blended over what is behind. Its place is the window's
// rectangle (MoveWindow). False for another kind of window or another size.
bool UpdateLayeredWindow(HWND window, cairo_surface_t* surface);

// A window icon: `argb` holds width x height pixels, row by row, as 0xAARRGGBB (straight
// alpha, not premultiplied).
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};
void SetWindowIcon(HWND window, const IconImage& icon);
// The window's icon in several sizes, for the desktop to pick the one that fits each place
// (a title bar, a task switcher); images whose pixels do not match their size are left out.
void SetWindowIcons(HWND window, const std::vector<IconImage>& sizes);
// The icon built into the executable as resource "ICON" `id`, decoded: each size of an .ico
// file whose images are PNGs, or the one size of a PNG; empty when there is no such resource
// or nothing in it can be read.
std::vector<IconImage> LoadIconResource(int id);

// Messages from other programs (an X client message naming the window) reach the window
// only for the message numbers it allows, and carry two 32-bit numbers as wParam and
// lParam, never anything a procedure could take for a pointer of this process.
void AllowExternalMessage(HWND window, uint32_t message);

// Painting. Invalidated areas add up; kWmPaint comes when the window is visible and its
// thread has no posted message, input or quit request waiting (timers come after paints).
// While handling it, the procedure calls BeginPaint, draws into the surface (client size,
// CAIRO_FORMAT_ARGB32) within `dirty`, and EndPaint presents that area. The surface keeps
// what was drawn before, so only `dirty` needs drawing. A procedure that answers kWmPaint
// without BeginPaint leaves the area valid.
void InvalidateRect(HWND window, const Rect* rect);  // nullptr: the whole client area
struct PaintContext {
  cairo_surface_t* surface = nullptr;
  Rect dirty;
};
bool BeginPaint(HWND window, PaintContext& context);
void EndPaint(HWND window, const PaintContext& context);

// The message loop of the calling thread. GetMessage waits (no polling) and returns false
// for kWmQuit, whose exit code is then in `message.wParam`. Loops nest: a modal loop is
// another GetMessage/DispatchMessage loop on the same queue.
bool GetMessage(Message& message);
// Takes the next message if there is one (kWmQuit too, returning true); never waits.
bool PeekMessage(Message& message);
intptr_t DispatchMessage(const Message& message);
// Queues a message for the thread that owns the window; safe from any thread. False when
// the window no longer exists. With no window the message goes to the calling thread's own
// queue. What lParam points at is the poster's: a dropped message does not free it.
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int exitCode);
// Calls the window's procedure directly (owner thread only); 0 when the window is gone or
// belongs to another thread.
intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What a window does with a message its procedure leaves alone: kWmClose destroys the
// window, kWmSysCommand with kScClose sends kWmClose and kScMinimize, kScMaximize and
// kScRestore change the window's state, Alt+F4 (kWmSysKeyDown) sends the close command,
// kWmPaint validates; kWmNcHitTest answers kHtClient; kWmSetCursor (lParam: a hit-test
// code in the low word) shows the sizing cursor of a border code and the arrow otherwise,
// answering 1; 0 for the rest.
//
// Pointer input of a top-level window that has no capture first asks the window where the
// point is: kWmNcHitTest with the screen point in lParam (MakeLParam). For a left press,
// kHtCaption starts moving the window with the pointer and a border code (kHtLeft to
// kHtBottomRight) resizing it at that border, until the button is released
// (kWmEnterSizeMove before, kWmExitSizeMove after; the window hears kWmMove and kWmSize as
// it changes, and no pointer message meanwhile); any other answer delivers the press. For a
// move, a border code shows its sizing cursor and the move counts as leaving the client
// area; otherwise the move is delivered (after the arrow cursor, when it comes from a
// border).
intptr_t DefWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Timers deliver kWmTimer (wParam = id) through the queue, after other messages, at most
// one pending per timer (a timer whose loop was busy for several periods fires once). Setting
// an existing id restarts it with the new period. Periods below 10 ms count as 10 ms.
bool SetTimer(HWND window, uintptr_t id, uint32_t elapseMs);
bool KillTimer(HWND window, uintptr_t id);

// Milliseconds since an arbitrary start, wrapping at 2^32, as the skin stamps notifications.
uint32_t GetTickCount();

// What the calling thread's loop has done since the thread's queue was made: how often it
// went to sleep and woke again (GetMessage with nothing to take), and how many timer
// messages it took. A window at rest adds to neither.
struct LoopCounts {
  uint64_t wakeups = 0;
  uint64_t timers = 0;
};
LoopCounts GetLoopCounts();

}  // namespace platform
