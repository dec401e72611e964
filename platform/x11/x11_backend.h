// The backend on an X display through Xlib: one X window per window, the window's frame put
// with XPutImage, XShape for regions, EWMH hints for the window manager (when one runs), the
// CLIPBOARD selection, and X events turned into the desktop's messages.
//
// One per process: installed as the window backend (platform/window_backend.h), which owns it
// until the process ends. Its calls come from the threads that own windows: the X connection
// and the state after `mutex_` are used only under that lock. The pieces of the backend, one
// file each, are listed at the top of x11_backend.cpp.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/unique_fd.h"
#include "platform/window_backend.h"

namespace platform::x11 {

class X11Backend : public WindowBackend {
 public:
  // Opens the display named by DISPLAY; nullptr when that fails or the display has no usable
  // visual.
  static std::unique_ptr<X11Backend> Open();
  ~X11Backend() override;

  Window NativeWindowOf(HWND window);

  bool Create(HWND window, const WindowOptions& options) override;
  void Destroy(HWND window) override;
  void Show(HWND window, bool show, bool activate) override;
  void Move(HWND window, const Rect& rect) override;
  void SetState(HWND window, WindowState state) override;
  void SetRegion(HWND window, const std::optional<WindowRegion>& region) override;
  void SetIcon(HWND window, const std::vector<IconImage>& sizes) override;
  void Enable(HWND window, bool enable) override;
  void Focus(HWND window) override;
  void Capture(HWND window) override;
  void SetCursor(HWND window, Cursor cursor) override;
  std::wstring ClipboardText() override;
  void SetClipboardText(const std::wstring& text) override;
  void Present(HWND window, cairo_surface_t* surface, const Rect& dirty) override;
  std::shared_ptr<cairo_surface_t> CreateSurface(Size size) override;
  void FinishDrawing(cairo_surface_t* surface) override;
  Rect WorkArea(const Rect& rect) override;
  std::optional<Size> DisplaySize() override;
  bool HasCompositor() override;
  bool BeginSizeMove(HWND window, intptr_t hitTest, Point screen) override;
  void SetSizeLimits(HWND window, Size minimum, Size maximum) override;
  int EventFd() override;
  void ProcessEvents() override;

 private:
  struct Atoms;  // x11_atoms.h
  struct NativeWindow {
    Window id = 0;
    WindowKind kind = WindowKind::kTopLevel;
    Rect rect;
    int depth = 24;
    Visual* visual = nullptr;
    Colormap colormap = 0;  // owned, for the 32-bit visual only
    XIC inputContext = nullptr;
    Size minSize{1, 1};  // what the window manager may make it
    Size maxSize{kMaxTrackSize, kMaxTrackSize};
    bool enabled = true;
    bool shown = false;
    bool mapped = false;
  };

  X11Backend(Display* display, Visual* visual, int depth);
  static void OnConnectionLost(Display* display, void* backend);
  NativeWindow* Find(HWND window);
  HWND HandleOf(Window id) const;
  bool CreateNative(HWND window, const WindowOptions& options, NativeWindow& native);

  // x11_event_loop.cpp
  void HandleEvent(XEvent& event);
  void HandleClientMessage(HWND window, const XClientMessageEvent& event);
  void HandleConfigure(HWND window, const XConfigureEvent& event);
  // After a request that waited for the server, events may sit in Xlib's queue where the
  // descriptor no longer shows them: make the event descriptor readable then.
  void WakeIfQueued();
  void Wake();

  // x11_input.cpp
  void HandlePointer(HWND window, XEvent& event);
  void HandleKey(HWND window, XKeyEvent& event);
  void HandleFocus(HWND window, const XFocusChangeEvent& event);
  ::Cursor FontCursor(Cursor cursor);
  void CreateInputContext(NativeWindow& native);
  void OpenInputMethod();

  // x11_window_manager.cpp
  void SetWindowManagerHints(const WindowOptions& options, const NativeWindow& native);
  void SetNormalHints(const NativeWindow& native);
  bool SupportsNet(Atom feature);
  bool HasWindowManager();
  void ActivateNative(const NativeWindow& native);
  void CompleteStartup(const NativeWindow& native);
  void SendStartupMessage(Window sender, const std::string& message);

  // x11_clipboard.cpp
  void AnswerSelectionRequest(const XSelectionRequestEvent& request);

  // x11_layered.cpp
  // The visual a window of `kind` blends with; none: the default visual.
  std::optional<Visual*> LayeredVisual(WindowKind kind);
  std::optional<Visual*> ArgbVisual();
  void LetPointerThrough(Window id);

  std::atomic<bool> lost_{false};  // set by Xlib on whichever thread finds the connection gone
  // Guards what follows.
  std::mutex mutex_;
  Display* display_;
  Visual* visual_;
  int depth_;
  std::unique_ptr<Atoms> atoms_;
  std::map<HWND, NativeWindow> windows_;
  std::map<Window, HWND> byId_;
  bool startupCompleted_ = false;  // the desktop was told the start is complete

  // The event loop's.
  bool quitPosted_ = false;
  UniqueFd events_;   // epoll over the X connection and `pending_`
  UniqueFd pending_;  // an eventfd for events already in Xlib's queue

  // Input's.
  XIM inputMethod_ = nullptr;
  bool inputMethodDue_ = false;  // the first frame is out: open it at the next events
  bool inputMethodOpened_ = false;
  std::map<Cursor, ::Cursor> cursors_;
  HWND grabbed_ = nullptr;
  // Double clicks: the last left press.
  Window lastPressWindow_ = 0;
  Time lastPressTime_ = 0;
  Point lastPressPoint_;
  bool focusInProcess_ = false;

  // The clipboard's.
  Window clipboardOwner_ = 0;  // a hidden window that holds the selection
  std::string clipboard_;      // UTF-8, while we own the selection
};

}  // namespace platform::x11
