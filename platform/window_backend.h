// What a window-system backend provides under platform/window_system.h: native windows,
// showing pixels, and a source of input. The message queue, timers, painting, focus and
// capture bookkeeping are shared code above it (platform/posix/), the same for every backend.
//
// A backend is chosen once per process (UseHeadlessWindows, or a display backend) and lives
// until the process ends. Its calls come from the threads that own windows, so it guards
// its own state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/window_system.h"

namespace platform {

enum class WindowState { kNormal, kMinimized, kMaximized };

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // A native window for `window` with the options' kind, owner and rectangle; hidden.
  virtual bool Create(HWND window, const WindowOptions& options) = 0;
  virtual void Destroy(HWND window) = 0;
  virtual void Show(HWND window, bool show, bool activate) = 0;
  virtual void Move(HWND window, const Rect& rect) = 0;
  // Minimised windows leave the screen (a maximised one is moved by the shared code).
  virtual void SetState(HWND window, WindowState state) = 0;
  // Clips the native window to `region` (window coordinates); none: the whole rectangle.
  virtual void SetRegion(HWND window, const std::optional<WindowRegion>& region) = 0;
  // The icon in one or more sizes, each whole.
  virtual void SetIcon(HWND window, const std::vector<IconImage>& sizes) = 0;
  virtual void Enable(HWND window, bool enable) = 0;
  // Keyboard input goes to `window` (raise and focus the native window).
  virtual void Focus(HWND window) = 0;
  // Pointer input goes to `window` wherever the pointer is, until released (nullptr).
  virtual void Capture(HWND window) = 0;
  virtual void SetCursor(HWND window, Cursor cursor) = 0;
  virtual std::wstring ClipboardText() = 0;
  virtual void SetClipboardText(const std::wstring& text) = 0;
  // Shows `dirty` (client coordinates) of `surface`, the window's back buffer of client size.
  // Only that area changed since the last call.
  virtual void Present(HWND window, cairo_surface_t* surface, const Rect& dirty) = 0;
  // A window's back buffer: an image surface of `size` (CAIRO_FORMAT_ARGB32) that frees
  // itself, or null when it cannot be made (MakeBackBuffer, platform/surface_ptr.h); and the
  // end of drawing into one. The backends draw, so the shared code needs no cairo.
  virtual std::shared_ptr<cairo_surface_t> CreateSurface(Size size) = 0;
  virtual void FinishDrawing(cairo_surface_t* surface) = 0;
  // The usable part of the screen nearest to `rect`, in screen coordinates.
  virtual Rect WorkArea(const Rect& rect) = 0;
  // The size of the display's default screen; none without a display.
  virtual std::optional<Size> DisplaySize() = 0;
  // Whether windows with per-pixel alpha are blended (a compositing manager runs).
  virtual bool HasCompositor() = 0;
  // The left button went down at `screen` on the caption (kHtCaption) or a border of
  // `window`: true when the window manager takes over the move or resize from here (the
  // backend then reports the result with DeliverMoved); false to have the shared code follow
  // the pointer, with the pointer captured, until the button is released.
  virtual bool BeginSizeMove(HWND window, intptr_t hitTest, Point screen) = 0;
  // The sizes the window manager may give a top-level window when the user resizes it.
  virtual void SetSizeLimits(HWND, Size /*minimum*/, Size /*maximum*/) {}

  // A descriptor that becomes readable when backend events wait; -1 when there are none.
  virtual int EventFd() = 0;
  // Reads the events that wait (never blocks) and hands them on with DeliverInput,
  // DeliverExposed, DeliverMoved and DeliverMinimized.
  virtual void ProcessEvents() = 0;
};

// Chooses the backend for the process; false (and `backend` is dropped) when one was chosen
// before.
bool InstallWindowBackend(std::unique_ptr<WindowBackend> backend);
// The chosen backend, or nullptr.
WindowBackend* CurrentWindowBackend();

// Input from the backend for `window` (client coordinates in lParam for pointer messages,
// screen coordinates for kWmMouseWheel, as the desktop sends them): queued for the window's
// thread like a posted message, and routed when taken from the queue: pointer messages go
// to the capture window, keyboard messages to the focus window, a disabled or hidden
// window gets none, and the window the pointer leaves gets kWmMouseLeave. Safe from any
// thread; false when the window no longer exists. Other messages a display sends (a close
// request as kWmSysCommand with kScClose, messages of other programs) come this way too and
// reach a visible, enabled window.
bool DeliverInput(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Pointer input at a screen point: the client coordinates are worked out when the message is
// taken from the queue, so a window that moved meanwhile (while being dragged) gets the
// point where the pointer really was.
bool DeliverPointer(HWND window, uint32_t message, uintptr_t wParam, Point screen);
// A message another program sent the window: delivered only when the window allows that
// message number (AllowExternalMessage), with the two numbers as wParam and lParam.
bool DeliverExternalMessage(HWND window, uint32_t message, uint32_t wParam, uint32_t lParam);
// The display lost `area` (client coordinates) of the window: it is painted again.
bool DeliverExposed(HWND window, const Rect& area);
// The window manager moved or resized the window to `rect` (screen coordinates): the window
// gets kWmMove and kWmSize as from MoveWindow. Both safe from any thread.
bool DeliverMoved(HWND window, const Rect& rect);
// The window manager took a shown top-level window off the screen (minimised it) or brought
// it back: the window's state follows, and it gets kWmSize as from MinimizeWindow or
// RestoreWindow, without the backend being asked to do it again. Safe from any thread.
bool DeliverMinimized(HWND window, bool minimized);

}  // namespace platform
