// Every window of the process by handle. Handles count up and are never given out twice
// while the process lives, so a handle kept after its window was destroyed is recognised.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/geometry.h"
#include "platform/posix/thread_queue.h"
#include "platform/window_backend.h"
#include "platform/window_system.h"

namespace platform {

struct WindowRecord {
  // Fixed at creation.
  std::shared_ptr<ThreadQueue> queue;  // of the owning thread
  WindowKind kind = WindowKind::kTopLevel;
  HWND owner = nullptr;

  // Touched only by the owning thread.
  WindowProcedure* procedure = nullptr;  // nullptr once the window has had kWmNcDestroy
  Rect rect;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  Rect invalid;             // client coordinates
  uint64_t paintCount = 0;  // BeginPaint calls, to see whether a paint message was answered
  // Client size; made by the backend at the first paint after a resize.
  std::shared_ptr<cairo_surface_t> backBuffer;
  Size backBufferSize;
  WindowState state = WindowState::kNormal;
  bool maximizedBeforeMinimize = false;
  Rect restoreRect;  // the rectangle before the window was maximised
  std::optional<WindowRegion> region;
  std::set<uint32_t> externalMessages;  // what other programs may send it

  Size ClientSize() const { return {rect.Width(), rect.Height()}; }
  // Makes the back buffer when there is none of the client size; false when it cannot.
  bool EnsureBackBuffer();
  Rect ClientRect() const { return {0, 0, rect.Width(), rect.Height()}; }
};

class WindowRegistry {
 public:
  static WindowRegistry& Instance();

  HWND Add(std::shared_ptr<WindowRecord> record);
  void Remove(HWND window);
  std::shared_ptr<WindowRecord> Find(HWND window) const;
  // The window when it exists and belongs to the calling thread.
  std::shared_ptr<WindowRecord> FindOwn(HWND window) const;
  std::vector<HWND> OwnedBy(HWND owner) const;
  // Queues a message for the window's thread. Done under the registry's lock, so that a
  // window being destroyed either gets the message before its queue is cleared or not at
  // all.
  bool Post(HWND window, const Message& message, PostKind kind, const Rect& area = {});

 private:
  mutable std::mutex mutex_;
  std::map<uintptr_t, std::shared_ptr<WindowRecord>> windows_;
  uintptr_t next_ = 0x10000;
};

}  // namespace platform
