// Windows and their state, shared by every backend: the registry keeps position,
// visibility, enabling and the invalid area; focus, capture and activation are kept per
// thread; the backend is told what it has to show.
#include "platform/window_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/posix/input_routing.h"
#include "platform/posix/moved_window.h"
#include "platform/posix/thread_queue.h"
#include "platform/posix/window_registry.h"
#include "platform/window_backend.h"

namespace platform {
namespace {

// wParam values of the kWmActivate messages sent by SetForegroundWindow.
constexpr uintptr_t kWaInactive = 0;
constexpr uintptr_t kWaActive = 1;

// The installed backend is owned here and never replaced. The atomic copy lets
// CurrentWindowBackend read it without taking installMutex.
std::unique_ptr<WindowBackend> installedBackend;
std::atomic<WindowBackend*> currentBackend{nullptr};
std::mutex installMutex;

// Returns null for a window of another thread, so most calls below quietly ignore windows they do
// not own.
std::shared_ptr<WindowRecord> Own(HWND window) {
  return WindowRegistry::Instance().FindOwn(window);
}

// Focus, capture, activation, hover and size-move state belong to the calling thread's queue.
ThreadInputState& Input() {
  return ThreadQueue::ForCurrentThread()->input;
}

// Only top-level windows are activated and focused when shown.
bool TakesFocus(const WindowRecord& record) {
  return record.kind == WindowKind::kTopLevel;
}

// Clips to the client area and grows the invalid rectangle by union. For a 100x50 client, area
// {90,40,200,200} becomes {90,40,100,50}. The queue is then told the window needs a paint.
void Invalidate(HWND window, WindowRecord& record, const Rect& area) {
  const Rect clipped = Rect::Intersection(area, record.ClientRect());
  if (clipped.IsEmpty())
    return;
  record.invalid = Rect::Union(record.invalid, clipped);
  record.queue->MarkInvalid(window);
}

// Focus, capture, activation and hovering end with the window.
void ForgetInputState(HWND window) {
  ThreadInputState& input = Input();
  // Focus and capture are cleared through SetFocus and ReleaseCapture, which send kill-focus and
  // capture-changed messages; active and hover are cleared without any message.
  if (input.focus == window)
    SetFocus(nullptr);
  if (input.capture == window)
    ReleaseCapture();
  if (input.active == window)
    input.active = nullptr;
  if (input.hover == window)
    input.hover = nullptr;
  if (input.sizeMove && input.sizeMove->window == window)
    EndSizeMove(*ThreadQueue::ForCurrentThread());
}

}  // namespace

// Only the first non-null backend is taken; any later call returns false.
bool InstallWindowBackend(std::unique_ptr<WindowBackend> backend) {
  std::lock_guard lock(installMutex);
  if (installedBackend || !backend)
    return false;
  installedBackend = std::move(backend);
  currentBackend.store(installedBackend.get());
  return true;
}

WindowBackend* CurrentWindowBackend() {
  return currentBackend.load();
}

bool HasWindowSystem() {
  return CurrentWindowBackend() != nullptr;
}

HWND CreateWindow(WindowProcedure* procedure, const WindowOptions& options) {
  WindowBackend* backend = CurrentWindowBackend();
  // A window may be created with an empty rectangle, but not one whose width or height is
  // negative.
  if (!backend || !procedure || options.rect.Width() < 0 || options.rect.Height() < 0)
    return nullptr;
  // The owner may belong to any thread, since IsWindow does not check ownership.
  if (options.owner && !IsWindow(options.owner))
    return nullptr;
  auto record = std::make_shared<WindowRecord>();
  record->queue = ThreadQueue::ForCurrentThread();
  record->kind = options.kind;
  record->owner = options.owner;
  record->procedure = procedure;
  record->rect = options.rect;
  // Registered before the backend and kWmCreate run, so the handle already resolves inside them. A
  // backend failure removes the record without sending any message.
  HWND window = WindowRegistry::Instance().Add(record);
  if (!backend->Create(window, options)) {
    WindowRegistry::Instance().Remove(window);
    return nullptr;
  }
  // A -1 answer goes through DestroyWindow, so the procedure still gets kWmDestroy and
  // kWmNcDestroy. The options pointer is valid only during this call.
  if (SendMessage(window, kWmCreate, 0, reinterpret_cast<intptr_t>(&options)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (options.kind == WindowKind::kTopLevel) {
    // kWmGetMinMaxInfo runs the window procedure, which may destroy the window, so the window is
    // checked again before the backend is told.
    const MinMaxInfo limits = GetMinMaxInfo(window);
    if (IsWindow(window))
      backend->SetSizeLimits(window, limits.minTrackSize, limits.maxTrackSize);
  }
  // The local shared_ptr keeps the record readable even if the window was destroyed meanwhile.
  const Size size = record->ClientSize();
  SendMessage(window, kWmSize, 0, MakeLParam(size.cx, size.cy));
  // Returns null when a handler destroyed the window during kWmSize.
  return IsWindow(window) ? window : nullptr;
}

bool DestroyWindow(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying)
    return false;
  // Set first, so recursive calls and most other calls here ignore the window from now on.
  record->destroying = true;
  // Owned windows (drop-down lists, the shadow) go first, as on the desktop.
  for (HWND owned : WindowRegistry::Instance().OwnedBy(window))
    DestroyWindow(owned);
  WindowBackend* backend = CurrentWindowBackend();
  // The window is hidden without activation before any destroy message.
  if (record->visible) {
    record->visible = false;
    backend->Show(window, false, false);
  }
  ForgetInputState(window);
  // kWmDestroy runs while the backend window still exists; kWmNcDestroy comes after the backend
  // has let it go, and the procedure is dropped only after that.
  SendMessage(window, kWmDestroy, 0, 0);
  backend->Destroy(window);
  SendMessage(window, kWmNcDestroy, 0, 0);
  record->procedure = nullptr;
  // Removed from the registry before the queue drops the window. After that, Post under the
  // registry lock finds nothing, so no message is queued after the queue has been cleared.
  WindowRegistry::Instance().Remove(window);
  record->queue->DropWindow(window);
  return true;
}

// Works for windows of any thread, unlike the Own-based queries.
bool IsWindow(HWND window) {
  return window && WindowRegistry::Instance().Find(window) != nullptr;
}

HWND GetOwner(HWND window) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(window);
  return record ? record->owner : nullptr;
}

void ShowWindow(HWND window, bool show, bool activate) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying)
    return;
  // kWmShowWindow is sent while visible still holds the old value.
  const bool takeFocus = activate && TakesFocus(*record);
  if (record->visible != show) {
    SendMessage(window, kWmShowWindow, show ? 1 : 0, 0);
    record->visible = show;
    CurrentWindowBackend()->Show(window, show, takeFocus);
    if (show)
      Invalidate(window, *record, record->ClientRect());
    else
      ForgetInputState(window);
  }
  // Activation happens even when the window was already visible.
  if (show && takeFocus)
    SetForegroundWindow(window);
}

bool IsWindowVisible(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record && record->visible;
}

void EnableWindow(HWND window, bool enable) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->enabled == enable)
    return;
  record->enabled = enable;
  // Disabling drops focus, capture and a running size-move, but the window stays active.
  if (!enable) {
    ThreadInputState& input = Input();
    if (input.focus == window)
      SetFocus(nullptr);
    if (input.capture == window)
      ReleaseCapture();
    if (input.sizeMove && input.sizeMove->window == window)
      EndSizeMove(*ThreadQueue::ForCurrentThread());
  }
  // kWmEnable comes after the backend and the record already reflect the change.
  CurrentWindowBackend()->Enable(window, enable);
  SendMessage(window, kWmEnable, enable ? 1 : 0, 0);
}

bool IsWindowEnabled(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record && record->enabled;
}

bool MoveWindow(HWND window, const Rect& rect) {
  // MoveWindow always moves the native window as well.
  return ApplyWindowRect(window, rect, true);
}

bool ApplyWindowRect(HWND window, const Rect& rect, bool moveNativeWindow,
                     std::optional<uintptr_t> sizeType) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying || rect.Width() < 0 || rect.Height() < 0)
    return false;
  const Size oldSize = record->ClientSize();
  // The rectangle is stored before kWmMove, so the handler already sees the new position. kWmMove
  // is sent even when the position is unchanged.
  record->rect = rect;
  if (moveNativeWindow)
    CurrentWindowBackend()->Move(window, rect);
  SendMessage(window, kWmMove, 0, MakeLParam(rect.left, rect.top));
  const Size size = record->ClientSize();
  if (size != oldSize && IsWindow(window)) {
    // On a size change the back buffer is dropped so the next BeginPaint makes one of the new
    // size. The old invalid area is discarded and the whole client area invalidated.
    record->backBuffer.reset();
    record->invalid = {};
    Invalidate(window, *record, record->ClientRect());
  }
  // kWmSize is sent for a size change, or always when the caller names a type. Without a type, a
  // maximised window reports kSizeMaximized and any other kSizeRestored.
  if ((size != oldSize || sizeType) && IsWindow(window)) {
    const uintptr_t type = sizeType.value_or(
        record->state == WindowState::kMaximized ? kSizeMaximized : kSizeRestored);
    SendMessage(window, kWmSize, type, MakeLParam(size.cx, size.cy));
  }
  return true;
}

namespace {

// The record's side of a minimise; the caller tells the backend when it has to.
void EnterMinimized(WindowRecord& record) {
  // Remembered so that leaving the minimised state returns to maximised when the window was
  // maximised before.
  record.maximizedBeforeMinimize = record.state == WindowState::kMaximized;
  record.state = WindowState::kMinimized;
}

void LeaveMinimized(HWND window, WindowRecord& record) {
  record.state = record.maximizedBeforeMinimize ? WindowState::kMaximized : WindowState::kNormal;
  Invalidate(window, record, record.ClientRect());
}

void SendMinimizedSize(HWND window) {
  if (Input().capture == window)
    ReleaseCapture();
  // A minimised window reports a zero size in lParam; capture is released first.
  SendMessage(window, kWmSize, kSizeMinimized, 0);
}

void SendRestoredSize(HWND window, const WindowRecord& record) {
  const Size size = record.ClientSize();
  SendMessage(window, kWmSize,
              record.state == WindowState::kMaximized ? kSizeMaximized : kSizeRestored,
              MakeLParam(size.cx, size.cy));
}

}  // namespace

void MinimizeWindow(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying || record->state == WindowState::kMinimized)
    return;
  EnterMinimized(*record);
  // MinimizeWindow tells the backend itself. FollowMinimized below only updates the record and
  // sends kWmSize, and acts only for visible top-level windows whose state actually differs.
  CurrentWindowBackend()->SetState(window, WindowState::kMinimized);
  SendMinimizedSize(window);
}

void FollowMinimized(HWND window, bool minimized) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying || !record->visible || record->kind != WindowKind::kTopLevel)
    return;
  if (minimized == (record->state == WindowState::kMinimized))
    return;
  if (minimized) {
    EnterMinimized(*record);
    SendMinimizedSize(window);
  } else {
    LeaveMinimized(window, *record);
    SendRestoredSize(window, *record);
  }
}

void MaximizeWindow(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying || record->kind != WindowKind::kTopLevel)
    return;
  // Restoring first may run handlers that destroy the window, hence the IsWindow check.
  if (record->state == WindowState::kMinimized)
    RestoreWindow(window);
  if (record->state == WindowState::kMaximized || !IsWindow(window))
    return;
  const MinMaxInfo limits = GetMinMaxInfo(window);
  if (!IsWindow(window))
    return;
  // The current rectangle is not a maximised one, since that case returned above. For a work area
  // of {0,0,1920,1040} with no change from the window, the new rectangle is {0,0,1920,1040}.
  // kSizeMaximized forces kWmSize even when the size is unchanged.
  record->restoreRect = record->rect;
  record->state = WindowState::kMaximized;
  CurrentWindowBackend()->SetState(window, WindowState::kMaximized);
  const Point at = limits.maxPosition;
  ApplyWindowRect(window, {at.x, at.y, at.x + limits.maxSize.cx, at.y + limits.maxSize.cy}, true,
                  kSizeMaximized);
}

void RestoreWindow(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying)
    return;
  WindowBackend* backend = CurrentWindowBackend();
  // From minimised the window returns to its earlier state, possibly maximised, without moving.
  // From maximised it goes back to restoreRect. A normal window is left alone.
  if (record->state == WindowState::kMinimized) {
    LeaveMinimized(window, *record);
    backend->SetState(window, record->state);
    SendRestoredSize(window, *record);
  } else if (record->state == WindowState::kMaximized) {
    record->state = WindowState::kNormal;
    backend->SetState(window, WindowState::kNormal);
    ApplyWindowRect(window, record->restoreRect, true, kSizeRestored);
  }
}

bool IsIconic(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record && record->state == WindowState::kMinimized;
}

bool IsZoomed(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record && record->state == WindowState::kMaximized;
}

void SetWindowRegion(HWND window, std::optional<WindowRegion> region) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying)
    return;
  // The stored region is what the backend receives, so both agree; nullopt is passed on as is.
  record->region = std::move(region);
  CurrentWindowBackend()->SetRegion(window, record->region);
}

std::optional<WindowRegion> GetWindowRegion(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record ? record->region : std::nullopt;
}

Rect GetWindowRect(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record ? record->rect : Rect{};
}

Size GetClientSize(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  return record ? record->ClientSize() : Size{};
}

Rect GetWorkArea(HWND window) {
  WindowBackend* backend = CurrentWindowBackend();
  if (!backend)
    return {};
  std::shared_ptr<WindowRecord> record = Own(window);
  // For a window not owned by the calling thread, the backend is asked with an empty rectangle.
  return backend->WorkArea(record ? record->rect : Rect{});
}

MinMaxInfo GetMinMaxInfo(HWND window) {
  const Rect work = GetWorkArea(window);
  // The defaults come from the work area, and the window may change any of them through
  // kWmGetMinMaxInfo. When the work area is empty, maxSize starts at 0 and is raised to 1 by the
  // clamps below.
  MinMaxInfo limits;
  limits.maxSize = {work.Width(), work.Height()};
  limits.maxPosition = {work.left, work.top};
  limits.minTrackSize = {1, 1};
  limits.maxTrackSize = {kMaxTrackSize, kMaxTrackSize};
  if (IsWindow(window))
    SendMessage(window, kWmGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&limits));
  // Whatever the window answered: at least one pixel, and the largest never below the least.
  auto clamp = [](int value, int least) { return std::clamp(value, least, kMaxTrackSize); };
  limits.maxSize = {clamp(limits.maxSize.cx, 1), clamp(limits.maxSize.cy, 1)};
  limits.minTrackSize = {clamp(limits.minTrackSize.cx, 1), clamp(limits.minTrackSize.cy, 1)};
  // maxTrackSize is clamped against the already clamped minimum. For example, minTrackSize.cy 300
  // with maxTrackSize.cy 100, both within kMaxTrackSize, gives maxTrackSize.cy 300.
  limits.maxTrackSize = {clamp(limits.maxTrackSize.cx, limits.minTrackSize.cx),
                         clamp(limits.maxTrackSize.cy, limits.minTrackSize.cy)};
  return limits;
}

void SetFocus(HWND window) {
  std::shared_ptr<WindowRecord> record;
  if (window) {
    record = Own(window);
    // A null window clears focus. A disabled or dying window is refused and the focus is left
    // unchanged.
    if (!record || record->destroying || !record->enabled)
      return;
  }
  ThreadInputState& input = Input();
  const HWND old = input.focus;
  if (old == window)
    return;
  // The focus is updated before kWmKillFocus. If that handler moves focus elsewhere, the check
  // below skips the backend and kWmSetFocus for this window.
  input.focus = window;
  if (old)
    SendMessage(old, kWmKillFocus, reinterpret_cast<uintptr_t>(window), 0);
  if (window && input.focus == window) {
    CurrentWindowBackend()->Focus(window);
    SendMessage(window, kWmSetFocus, reinterpret_cast<uintptr_t>(old), 0);
  }
}

HWND GetFocus() {
  return Input().focus;
}

void SetForegroundWindow(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying || !TakesFocus(*record))
    return;
  ThreadInputState& input = Input();
  const HWND old = input.active;
  // The old window gets its inactive messages before the new one gets its active ones, and each is
  // told the other's handle in lParam.
  if (old != window) {
    input.active = window;
    if (old) {
      SendMessage(old, kWmNcActivate, 0, 0);
      SendMessage(old, kWmActivate, kWaInactive, reinterpret_cast<intptr_t>(window));
    }
    SendMessage(window, kWmNcActivate, 1, 0);
    SendMessage(window, kWmActivate, kWaActive, reinterpret_cast<intptr_t>(old));
  }
  // Called even when the window was already active, so it regains the keyboard focus.
  SetFocus(window);
}

void SetCapture(HWND window) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying)
    return;
  ThreadInputState& input = Input();
  const HWND old = input.capture;
  if (old == window)
    return;
  input.capture = window;
  CurrentWindowBackend()->Capture(window);
  // Only the window losing capture gets kWmCaptureChanged, with the new holder in lParam; the new
  // holder gets no message.
  if (old)
    SendMessage(old, kWmCaptureChanged, 0, reinterpret_cast<intptr_t>(window));
}

void ReleaseCapture() {
  ThreadInputState& input = Input();
  const HWND old = input.capture;
  if (!old)
    return;
  input.capture = nullptr;
  // The backend is checked for null here, unlike in SetCapture.
  if (WindowBackend* backend = CurrentWindowBackend())
    backend->Capture(nullptr);
  // Sent with lParam 0, since no window takes the capture over.
  SendMessage(old, kWmCaptureChanged, 0, 0);
}

HWND GetCapture() {
  return Input().capture;
}

void SetCursor(HWND window, Cursor cursor) {
  if (Own(window))
    CurrentWindowBackend()->SetCursor(window, cursor);
}

std::wstring GetClipboardText() {
  WindowBackend* backend = CurrentWindowBackend();
  return backend ? backend->ClipboardText() : std::wstring();
}

void SetClipboardText(const std::wstring& text) {
  if (WindowBackend* backend = CurrentWindowBackend())
    backend->SetClipboardText(text);
}

bool HasCompositor() {
  WindowBackend* backend = CurrentWindowBackend();
  return backend && backend->HasCompositor();
}

void SetWindowIcon(HWND window, const IconImage& icon) {
  SetWindowIcons(window, {icon});
}

void SetWindowIcons(HWND window, const std::vector<IconImage>& sizes) {
  std::vector<IconImage> whole;
  for (const IconImage& icon : sizes) {
    // Negative dimensions count as zero. An icon is kept only when it has pixels and argb holds
    // exactly width times height of them, so a 16x16 icon with 255 values is dropped. When none
    // remain, the backend is not called.
    const size_t pixels = static_cast<size_t>(std::max(icon.width, 0)) * std::max(icon.height, 0);
    if (pixels > 0 && icon.argb.size() == pixels)
      whole.push_back(icon);
  }
  if (Own(window) && !whole.empty())
    CurrentWindowBackend()->SetIcon(window, whole);
}

void AllowExternalMessage(HWND window, uint32_t message) {
  // Adding a message already in the set changes nothing.
  if (std::shared_ptr<WindowRecord> record = Own(window))
    record->externalMessages.insert(message);
}

void InvalidateRect(HWND window, const Rect* rect) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying)
    return;
  // A null rect invalidates the whole client area.
  Invalidate(window, *record, rect ? *rect : record->ClientRect());
}

bool BeginPaint(HWND window, PaintContext& context) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || !record->EnsureBackBuffer())
    return false;
  context.surface = record->backBuffer.get();
  // The dirty area is the invalid area clipped to the client. Clearing it and marking the queue
  // valid stops further paint messages. paintCount lets a caller see that a paint message was
  // answered. When no back buffer can be made, the invalid area stays as it is.
  context.dirty = Rect::Intersection(record->invalid, record->ClientRect());
  record->invalid = {};
  record->queue->MarkValid(window);
  ++record->paintCount;
  return true;
}

void EndPaint(HWND window, const PaintContext& context) {
  std::shared_ptr<WindowRecord> record = Own(window);
  // Ignored when the context does not hold this window's current back buffer, for example after a
  // resize dropped that buffer between BeginPaint and EndPaint.
  if (!record || !context.surface || context.surface != record->backBuffer.get())
    return;
  CurrentWindowBackend()->FinishDrawing(context.surface);
  // Only the dirty area is presented, and only for a visible window.
  if (record->visible && !context.dirty.IsEmpty())
    CurrentWindowBackend()->Present(window, context.surface, context.dirty);
}

intptr_t DefWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kWmClose:
      DestroyWindow(window);
      return 0;
    case kWmSysCommand:
      // The low four bits of wParam are masked off before the command is matched.
      switch (wParam & 0xFFF0) {
        case kScClose:
          SendMessage(window, kWmClose, 0, 0);
          break;
        case kScMinimize:
          MinimizeWindow(window);
          break;
        case kScMaximize:
          MaximizeWindow(window);
          break;
        case kScRestore:
          RestoreWindow(window);
          break;
        default:
          break;
      }
      return 0;
    case kWmNcHitTest:
      // The whole window counts as client area unless the procedure answers otherwise.
      return kHtClient;
    case kWmSetCursor:
      // The cursor is chosen from the hit-test code read with LParamX from lParam.
      SetCursor(window, CursorForHitTest(LParamX(lParam)));
      return 1;
    case kWmSysKeyDown:
      if (wParam == kVkF4)  // Alt+F4
        SendMessage(window, kWmSysCommand, kScClose, 0);
      return 0;
    case kWmPaint: {
      // Painting through BeginPaint and EndPaint validates the window, so an unhandled kWmPaint
      // does not keep coming back.
      PaintContext context;
      if (BeginPaint(window, context))
        EndPaint(window, context);
      return 0;
    }
    default:
      (void)lParam;
      return 0;
  }
}

}  // namespace platform
