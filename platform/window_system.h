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
#include <string>

#include "platform/geometry.h"
#include "platform/win_defs.h"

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
  kShadow,    // a window's drop shadow: per-pixel alpha, mouse passes through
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

// Windows. Creation sends kWmCreate, then kWmSize with the client size (wParam 0, lParam
// width/height packed with MakeLParam); a procedure that answers kWmCreate with -1 makes
// creation fail (nullptr). DestroyWindow sends kWmDestroy then kWmNcDestroy; afterwards the
// handle is invalid and messages still queued for it are dropped.
HWND CreateWindow(WindowProcedure* procedure, const WindowOptions& options);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
HWND GetOwner(HWND window);
void ShowWindow(HWND window, bool show, bool activate);
bool IsWindowVisible(HWND window);
void EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
// Moves and resizes (screen coordinates); sends kWmMove and, when the size changed, kWmSize.
bool MoveWindow(HWND window, const Rect& rect);
Rect GetWindowRect(HWND window);
Size GetClientSize(HWND window);
void SetFocus(HWND window);
HWND GetFocus();
void SetForegroundWindow(HWND window);
void SetCapture(HWND window);
void ReleaseCapture();
HWND GetCapture();
void SetCursor(HWND window, Cursor cursor);
// Text of the clipboard; empty where the backend has none.
std::wstring GetClipboardText();
void SetClipboardText(const std::wstring& text);

// Painting. Invalidated areas add up; kWmPaint comes when the window's thread has no other
// message waiting. While handling it, the procedure calls BeginPaint, draws into the surface
// (client size, CAIRO_FORMAT_ARGB32) within `dirty`, and EndPaint presents that area.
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
bool PeekMessage(Message& message);  // takes the next message if there is one, never waits
intptr_t DispatchMessage(const Message& message);
// Queues a message for the thread that owns the window; safe from any thread. False when
// the window no longer exists.
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int exitCode);
// Calls the window's procedure directly (owner thread only); 0 when the window is gone.
intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Timers deliver kWmTimer (wParam = id) through the queue, after other messages, at most
// one pending per timer. Setting an existing id restarts it with the new period.
bool SetTimer(HWND window, uintptr_t id, uint32_t elapseMs);
bool KillTimer(HWND window, uintptr_t id);

// Milliseconds since an arbitrary start, wrapping at 2^32, as the skin stamps notifications.
uint32_t GetTickCount();

}  // namespace platform
