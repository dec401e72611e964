// The message loop shared by every backend: what GetMessage takes next, in the desktop's
// order (input and posted messages as they came, then the quit request, then paints, then
// timers), waiting on the queue's wake-up and the backend's events without polling.
#include <algorithm>
#include <climits>

#include "platform/posix/input_routing.h"
#include "platform/posix/moved_window.h"
#include "platform/posix/thread_queue.h"
#include "platform/posix/window_clock.h"
#include "platform/posix/window_registry.h"
#include "platform/window_backend.h"
#include "platform/window_system.h"

namespace platform {
namespace {

// The shortest timer period, as on the desktop: a 0 ms timer must not starve the loop.
constexpr uint32_t kMinimumTimerPeriodMs = 10;

// Lets the backend turn pending native events into posts before the queue is examined.
void ReadBackendEvents() {
  if (WindowBackend* backend = CurrentWindowBackend())
    backend->ProcessEvents();
}

// Routed messages come first. Every post that is not a plain message is handled here and the loop
// goes on, so one call can consume many posts but returns at most one message. Routing can push
// several messages onto routed, and the next passes return them in order.
bool TakePostedOrInput(ThreadQueue& queue, Message& message) {
  while (true) {
    if (!queue.routed.empty()) {
      message = queue.routed.front();
      queue.routed.pop_front();
      return true;
    }
    std::optional<ThreadQueue::Posted> posted = queue.TakePosted();
    if (!posted)
      return false;
    switch (posted->kind) {
      case PostKind::kInput:
        RouteInput(queue, posted->message);
        continue;
      case PostKind::kPointer:
        // DeliverPointer stores the screen point in the area's left and top.
        RouteInput(queue, posted->message, Point{posted->area.left, posted->area.top});
        continue;
      case PostKind::kExternal:
        RouteExternalMessage(queue, posted->message);
        continue;
      case PostKind::kExposed:
        InvalidateRect(posted->message.window, &posted->area);
        continue;
      case PostKind::kMoved:
        ApplyWindowRect(posted->message.window, posted->area, false);
        continue;
      case PostKind::kMinimized:
        // wParam is 1 for minimised and 0 for restored, as DeliverMinimized encodes it.
        FollowMinimized(posted->message.window, posted->message.wParam != 0);
        continue;
      case PostKind::kMessage:
        break;
    }
    // A plain post to a window destroyed since it was posted is dropped. A thread post, which has
    // a null window, always goes through.
    if (posted->message.window && !IsWindow(posted->message.window))
      continue;
    message = posted->message;
    return true;
  }
}

// A visible window of this thread with an invalid area; hidden ones wait until shown.
HWND TakePaint(ThreadQueue& queue) {
  // Windows that are no longer registered are marked valid so they stop being listed. Hidden,
  // minimised or dying windows stay invalid and are painted later.
  for (HWND window : queue.InvalidWindows()) {
    std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(window);
    if (!record) {
      queue.MarkValid(window);
      continue;
    }
    if (record->visible && !record->destroying && record->state != WindowState::kMinimized)
      return window;
  }
  return nullptr;
}

// Priority order: posted messages and input first, then quit, then paint, then timers. A quit
// therefore waits behind pending posts but comes before paints and timers.
bool TakeNext(ThreadQueue& queue, Message& message) {
  if (TakePostedOrInput(queue, message))
    return true;
  if (std::optional<int> exitCode = queue.TakeQuit()) {
    // The exit code travels in wParam.
    message = {nullptr, kWmQuit, static_cast<uintptr_t>(*exitCode), 0};
    return true;
  }
  if (HWND window = TakePaint(queue)) {
    message = {window, kWmPaint, 0, 0};
    return true;
  }
  if (std::optional<Message> timer = queue.TakeDueTimer(WindowClockNow())) {
    message = *timer;
    return true;
  }
  return false;
}

// How long to wait for the next timer; -1 without one, or when only the manual clock can
// make it due (it wakes every queue when it moves).
int TimerWaitMs(const ThreadQueue& queue) {
  std::optional<uint64_t> due = queue.NextTimerDue();
  if (!due || IsManualWindowClock())
    return -1;
  const uint64_t now = WindowClockNow();
  // Example: due at 1500 with now at 1200 waits 300 ms. A timer already due gives 0, and a gap too
  // large for an int is capped at INT_MAX.
  return *due <= now ? 0 : static_cast<int>(std::min<uint64_t>(*due - now, INT_MAX));
}

intptr_t CallProcedure(const std::shared_ptr<WindowRecord>& record, HWND window, uint32_t message,
                       uintptr_t wParam, intptr_t lParam) {
  // A window without a procedure gets 0 for every message.
  if (!record->procedure)
    return 0;
  return record->procedure->HandleMessage(window, message, wParam, lParam);
}

}  // namespace

bool GetMessage(Message& message) {
  std::shared_ptr<ThreadQueue> queue = ThreadQueue::ForCurrentThread();
  while (true) {
    // Each round reads backend events and tries to take a message. If there is none, it blocks on
    // the queue's wake-up and the backend's event descriptor (-1 without a backend) until the next
    // timer is due. Returns false only for kWmQuit, with the message still filled in.
    ReadBackendEvents();
    if (TakeNext(*queue, message))
      return message.message != kWmQuit;
    WindowBackend* backend = CurrentWindowBackend();
    queue->Wait(backend ? backend->EventFd() : -1, TimerWaitMs(*queue));
  }
}

bool PeekMessage(Message& message) {
  ReadBackendEvents();
  // Takes in the same order as GetMessage, but never waits; false when nothing is pending.
  return TakeNext(*ThreadQueue::ForCurrentThread(), message);
}

intptr_t DispatchMessage(const Message& message) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(message.window);
  if (!record)
    return 0;
  if (message.message != kWmPaint)
    return CallProcedure(record, message.window, message.message, message.wParam, message.lParam);
  const uint64_t paintsBefore = record->paintCount;
  // The paint call gets 0 for wParam and lParam, whatever the message held.
  intptr_t result = CallProcedure(record, message.window, kWmPaint, 0, 0);
  // A procedure that did not paint leaves the area valid, as the desktop's default
  // handling does; otherwise the paint message would come back for ever.
  if (record->paintCount == paintsBefore && IsWindow(message.window)) {
    // Clearing both the record's invalid area and the queue's entry keeps TakePaint from picking
    // this window again.
    record->invalid = {};
    record->queue->MarkValid(message.window);
  }
  return result;
}

bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A null window posts to the calling thread's own queue, which always succeeds.
  if (!window) {
    ThreadQueue::ForCurrentThread()->Post({nullptr, message, wParam, lParam}, PostKind::kMessage);
    return true;
  }
  return WindowRegistry::Instance().Post(window, {window, message, wParam, lParam},
                                         PostKind::kMessage);
}

void PostQuitMessage(int exitCode) {
  ThreadQueue::ForCurrentThread()->PostQuit(exitCode);
}

intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(window);
  // The procedure is called directly on the caller's thread; a window that FindOwn does not return
  // gets 0 without any call.
  return record ? CallProcedure(record, window, message, wParam, lParam) : 0;
}

bool SetTimer(HWND window, uintptr_t id, uint32_t elapseMs) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(window);
  if (!record || record->destroying)
    return false;
  // Example: a period of 0 or 5 ms runs every 10 ms. The first period counts from the window
  // clock's current time.
  record->queue->SetTimer(window, id, std::max(elapseMs, kMinimumTimerPeriodMs), WindowClockNow());
  return true;
}

bool KillTimer(HWND window, uintptr_t id) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().FindOwn(window);
  return record && record->queue->KillTimer(window, id);
}

uint32_t GetTickCount() {
  // Keeps only the low 32 bits, so the count wraps: 2^32 + 5 ms reads as 5.
  return static_cast<uint32_t>(WindowClockNow());
}

LoopCounts GetLoopCounts() {
  return ThreadQueue::ForCurrentThread()->Counts();
}

bool DeliverInput(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return WindowRegistry::Instance().Post(window, {window, message, wParam, lParam},
                                         PostKind::kInput);
}

bool DeliverPointer(HWND window, uint32_t message, uintptr_t wParam, Point screen) {
  // The screen point is stored as an empty rectangle in the post's area, and TakePostedOrInput
  // reads back its left and top.
  return WindowRegistry::Instance().Post(window, {window, message, wParam, 0}, PostKind::kPointer,
                                         {screen.x, screen.y, screen.x, screen.y});
}

bool DeliverExternalMessage(HWND window, uint32_t message, uint32_t wParam, uint32_t lParam) {
  return WindowRegistry::Instance().Post(window, {window, message, wParam, lParam},
                                         PostKind::kExternal);
}

bool DeliverExposed(HWND window, const Rect& area) {
  // Exposed and moved posts carry their rectangle in the post's area. The loop applies them itself
  // and never dispatches them to a procedure.
  return WindowRegistry::Instance().Post(window, {window, 0, 0, 0}, PostKind::kExposed, area);
}

bool DeliverMoved(HWND window, const Rect& rect) {
  return WindowRegistry::Instance().Post(window, {window, 0, 0, 0}, PostKind::kMoved, rect);
}

bool DeliverMinimized(HWND window, bool minimized) {
  return WindowRegistry::Instance().Post(window, {window, 0, minimized ? 1u : 0u, 0},
                                         PostKind::kMinimized);
}

}  // namespace platform
