// The message queue of one thread: posted messages and input in arrival order, the quit
// request, the thread's timers and the windows waiting to be painted, with a wake-up
// descriptor so that a post from any thread ends a wait.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/window_system.h"

namespace platform {

// Keyboard focus, mouse capture, the active window and the window under the pointer, per
// thread as on the desktop. Touched only by the owning thread.
struct ThreadInputState {
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  HWND hover = nullptr;
  HWND sizingCursor = nullptr;  // shows a border's sizing cursor
  // A move or resize that follows the pointer until the left button is released.
  struct SizeMove {
    HWND window = nullptr;
    intptr_t hitTest = 0;  // kHtCaption or a border code
    Point start;           // screen point of the press
    Rect startRect;
  };
  std::optional<SizeMove> sizeMove;
};

// What a queued entry is: a posted message, input to route, or news from the backend.
enum class PostKind {
  kMessage,
  kInput,
  kPointer,    // pointer input at the screen point area.left, area.top
  kExternal,   // a message from another program, if the window allows it
  kExposed,    // the area (client coordinates) must be painted again
  kMoved,      // the window manager moved or resized the window to the area
  kMinimized,  // the window manager minimised (message.wParam 1) or restored (0) the window
};

class ThreadQueue {
 public:
  // The calling thread's queue, made on first use.
  static std::shared_ptr<ThreadQueue> ForCurrentThread();
  // Ends the waits of every thread (the clock moved).
  static void WakeAll();

  ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  bool IsOwnedByCallingThread() const { return owner_ == std::this_thread::get_id(); }

  // Any thread.
  void Post(const Message& message, PostKind kind, const Rect& area = {});
  void PostQuit(int exitCode);

  // The owning thread, from here on.
  struct Posted {
    Message message;
    PostKind kind = PostKind::kMessage;
    Rect area;
  };
  std::optional<Posted> TakePosted();
  std::optional<int> TakeQuit();
  // Forgets everything queued, timed or invalid for a window that is gone.
  void DropWindow(HWND window);

  void SetTimer(HWND window, uintptr_t id, uint32_t periodMs, uint64_t now);
  bool KillTimer(HWND window, uintptr_t id);
  // The timer that is due first at `now`, started again from `now`: a timer that missed
  // several periods fires once.
  std::optional<Message> TakeDueTimer(uint64_t now);
  std::optional<uint64_t> NextTimerDue() const;

  void MarkInvalid(HWND window);
  void MarkValid(HWND window);
  // Windows with an invalid area, oldest window first.
  std::vector<HWND> InvalidWindows() const;

  // Waits until a post arrives, `backendFd` (when not -1) becomes readable or `timeoutMs`
  // (-1: no limit) passes.
  void Wait(int backendFd, int timeoutMs);

  // The waits that ended and the timer messages taken so far.
  LoopCounts Counts() const;

  // Messages already routed from input, delivered before anything else.
  std::deque<Message> routed;
  ThreadInputState input;

 private:
  struct Timer {
    HWND window;
    uintptr_t id;
    uint32_t period;
    uint64_t due;
  };

  void Wake();

  const std::thread::id owner_;
  UniqueFd wake_;
  mutable std::mutex mutex_;
  std::deque<Posted> posted_;
  std::optional<int> quit_;
  std::vector<Timer> timers_;
  std::set<uintptr_t> invalid_;
  LoopCounts counts_;
};

}  // namespace platform
