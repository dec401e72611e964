#include "platform/posix/input_routing.h"

#include <algorithm>

#include "platform/posix/moved_window.h"
#include "platform/posix/window_registry.h"
#include "platform/window_backend.h"

namespace platform {
namespace {

std::shared_ptr<WindowRecord> TakingInput(HWND window) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(window);
  if (!record || record->destroying || !record->visible || !record->enabled ||
      record->state == WindowState::kMinimized)
    return nullptr;
  return record;
}

bool TakesInput(HWND window) {
  return TakingInput(window) != nullptr;
}

bool IsBorder(intptr_t hitTest) {
  return hitTest >= kHtLeft && hitTest <= kHtBottomRight;
}

Point ScreenOf(HWND window, intptr_t lParam) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(window);
  const Point origin = record ? Point{record->rect.left, record->rect.top} : Point{};
  return {LParamX(lParam) + origin.x, LParamY(lParam) + origin.y};
}

// The screen point in the client coordinates of `window` (kWmMouseWheel keeps screen
// coordinates, as the desktop sends it).
intptr_t PointFor(HWND window, uint32_t message, Point screen) {
  if (message == kWmMouseWheel)
    return MakeLParam(screen.x, screen.y);
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(window);
  const Point origin = record ? Point{record->rect.left, record->rect.top} : Point{};
  return MakeLParam(screen.x - origin.x, screen.y - origin.y);
}

// The window's rectangle when the pointer has gone from `start` to `now` while dragging
// `hitTest`: the caption moves the whole window, a border moves its edges, keeping the size
// within the window's tracking sizes (the other edges stay).
Rect DraggedRect(const ThreadInputState::SizeMove& drag, Point now) {
  const int dx = now.x - drag.start.x;
  const int dy = now.y - drag.start.y;
  Rect rect = drag.startRect;
  if (drag.hitTest == kHtCaption) {
    rect.Offset(dx, dy);
    return rect;
  }
  const MinMaxInfo limits = GetMinMaxInfo(drag.window);
  const Size least = limits.minTrackSize;
  const Size most = limits.maxTrackSize;
  const intptr_t hit = drag.hitTest;
  if (hit == kHtLeft || hit == kHtTopLeft || hit == kHtBottomLeft)
    rect.left = std::clamp(rect.left + dx, rect.right - most.cx, rect.right - least.cx);
  if (hit == kHtRight || hit == kHtTopRight || hit == kHtBottomRight)
    rect.right = std::clamp(rect.right + dx, rect.left + least.cx, rect.left + most.cx);
  if (hit == kHtTop || hit == kHtTopLeft || hit == kHtTopRight)
    rect.top = std::clamp(rect.top + dy, rect.bottom - most.cy, rect.bottom - least.cy);
  if (hit == kHtBottom || hit == kHtBottomLeft || hit == kHtBottomRight)
    rect.bottom = std::clamp(rect.bottom + dy, rect.top + least.cy, rect.top + most.cy);
  return rect;
}

void StartSizeMove(ThreadQueue& queue, HWND window, intptr_t hitTest, Point screen) {
  WindowBackend* backend = CurrentWindowBackend();
  if (backend->BeginSizeMove(window, hitTest, screen))
    return;
  std::shared_ptr<WindowRecord> record = TakingInput(window);
  if (!record)
    return;
  queue.input.sizeMove = ThreadInputState::SizeMove{window, hitTest, screen, record->rect};
  backend->Capture(window);
  SendMessage(window, kWmEnterSizeMove, 0, 0);
}

void FollowSizeMove(ThreadQueue& queue, const Message& message, Point screen) {
  const ThreadInputState::SizeMove drag = *queue.input.sizeMove;
  if (!IsWindow(drag.window)) {
    EndSizeMove(queue);
    return;
  }
  if (message.message == kWmMouseMove) {
    ApplyWindowRect(drag.window, DraggedRect(drag, screen), true);
  } else if (message.message == kWmLButtonUp) {
    ApplyWindowRect(drag.window, DraggedRect(drag, screen), true);
    EndSizeMove(queue);
  }
}

// The window the pointer is over, asked where the point is. False when the message is not
// for the client area: a press on the caption or a border (which starts a move or resize),
// or a move over a border (which shows the sizing cursor). Any other answer, kHtNowhere
// included, counts as the client area, so a procedure that leaves the question alone still
// gets its clicks.
bool HitTestPointer(ThreadQueue& queue, const Message& message, Point screen) {
  const bool press = message.message == kWmLButtonDown || message.message == kWmLButtonDblClk;
  if (!press && message.message != kWmMouseMove)
    return true;
  std::shared_ptr<WindowRecord> record = TakingInput(message.window);
  if (!record || record->kind != WindowKind::kTopLevel)
    return true;
  const intptr_t hitTest =
      SendMessage(message.window, kWmNcHitTest, 0, MakeLParam(screen.x, screen.y));
  if (press) {
    if (hitTest != kHtCaption && !IsBorder(hitTest))
      return true;
    StartSizeMove(queue, message.window, hitTest, screen);
    return false;
  }
  if (IsBorder(hitTest)) {
    SetCursor(message.window, CursorForHitTest(hitTest));
    queue.input.sizingCursor = message.window;
    return false;
  }
  // Back from a border: the arrow, until the window shows a cursor of its own.
  if (queue.input.sizingCursor == message.window) {
    SetCursor(message.window, Cursor::kArrow);
    queue.input.sizingCursor = nullptr;
  }
  return true;
}

void LeaveHover(ThreadQueue& queue) {
  ThreadInputState& input = queue.input;
  if (input.hover && TakesInput(input.hover))
    queue.routed.push_back({input.hover, kWmMouseLeave, 0, 0});
  input.hover = nullptr;
}

void RoutePointer(ThreadQueue& queue, Message message, Point screen) {
  ThreadInputState& input = queue.input;
  if (input.sizeMove) {
    FollowSizeMove(queue, message, screen);
    return;
  }
  std::shared_ptr<WindowRecord> target = WindowRegistry::Instance().FindOwn(message.window);
  if (target && target->kind == WindowKind::kShadow)
    return;  // the pointer passes through shadows
  if (input.capture && IsWindow(input.capture)) {
    // While captured the pointer never leaves: everything goes to the capture window.
    if (message.message == kWmMouseLeave)
      return;
    message.window = input.capture;
  } else if (message.message == kWmMouseLeave) {
    if (input.hover != message.window)
      return;  // it left before, or never entered
    input.hover = nullptr;
  } else {
    if (!HitTestPointer(queue, message, screen)) {
      if (message.message == kWmMouseMove && input.hover == message.window)
        LeaveHover(queue);
      return;
    }
    if (message.window != input.hover) {
      LeaveHover(queue);
      input.hover = message.window;
    }
  }
  if (message.message != kWmMouseLeave)
    message.lParam = PointFor(message.window, message.message, screen);
  if (TakesInput(message.window))
    queue.routed.push_back(message);
}

void RouteKey(ThreadQueue& queue, Message message) {
  if (queue.input.focus && IsWindow(queue.input.focus))
    message.window = queue.input.focus;
  if (TakesInput(message.window))
    queue.routed.push_back(message);
}

}  // namespace

bool IsPointerMessage(uint32_t message) {
  return (message >= kWmMouseMove && message <= kWmMouseWheel) || message == kWmMouseLeave ||
         message == kWmMouseHover;
}

bool IsKeyMessage(uint32_t message) {
  return message >= kWmKeyDown && message <= kWmSysKeyUp;
}

Cursor CursorForHitTest(intptr_t hitTest) {
  switch (hitTest) {
    case kHtLeft:
    case kHtRight:
      return Cursor::kSizeWE;
    case kHtTop:
    case kHtBottom:
      return Cursor::kSizeNS;
    case kHtTopLeft:
    case kHtBottomRight:
      return Cursor::kSizeNWSE;
    case kHtTopRight:
    case kHtBottomLeft:
      return Cursor::kSizeNESW;
    default:
      return Cursor::kArrow;
  }
}

void EndSizeMove(ThreadQueue& queue) {
  std::optional<ThreadInputState::SizeMove> drag = std::move(queue.input.sizeMove);
  queue.input.sizeMove.reset();
  if (!drag)
    return;
  if (WindowBackend* backend = CurrentWindowBackend())
    backend->Capture(queue.input.capture);
  if (IsWindow(drag->window))
    SendMessage(drag->window, kWmExitSizeMove, 0, 0);
}

void RouteInput(ThreadQueue& queue, const Message& input, std::optional<Point> screen) {
  if (IsPointerMessage(input.message)) {
    const Point at = screen ? *screen
                            : (input.message == kWmMouseWheel
                                   ? Point{LParamX(input.lParam), LParamY(input.lParam)}
                                   : ScreenOf(input.window, input.lParam));
    RoutePointer(queue, input, at);
  } else if (IsKeyMessage(input.message)) {
    RouteKey(queue, input);
  } else if (TakesInput(input.window)) {
    queue.routed.push_back(input);
  }
}

void RouteExternalMessage(ThreadQueue& queue, const Message& message) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(message.window);
  if (record && record->externalMessages.contains(message.message) &&
      !IsPointerMessage(message.message) && !IsKeyMessage(message.message))
    RouteInput(queue, message);
}

}  // namespace platform
