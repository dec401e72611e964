/*
 * Maps handles to shared window records under one mutex that every registry method takes. Handles
 * come from a counter bumped in Add, starting at 0x10000, so the first window is 0x10000 and the
 * next 0x10001. A caller holding a record from Find keeps it alive after Remove.
 */
#include "platform/posix/window_registry.h"

namespace platform {

bool WindowRecord::EnsureBackBuffer() {
  const Size size = ClientSize();
  // The buffer is reused only while the client size is unchanged; a resize makes a new one.
  if (backBuffer && backBufferSize == size)
    return true;
  // On failure backBuffer is null while backBufferSize is already set, so the next call tries
  // again rather than reusing.
  backBuffer = CurrentWindowBackend()->CreateSurface(size);
  backBufferSize = size;
  return backBuffer != nullptr;
}

WindowRegistry& WindowRegistry::Instance() {
  static WindowRegistry registry;
  return registry;
}

HWND WindowRegistry::Add(std::shared_ptr<WindowRecord> record) {
  std::lock_guard lock(mutex_);
  const uintptr_t id = next_++;
  windows_.emplace(id, std::move(record));
  return reinterpret_cast<HWND>(id);
}

void WindowRegistry::Remove(HWND window) {
  // Declared before the lock_guard, so it is destroyed after the lock is released.
  std::shared_ptr<WindowRecord> gone;  // released after the lock: it frees the back buffer
  std::lock_guard lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(window));
  if (it == windows_.end())
    return;
  gone = std::move(it->second);
  windows_.erase(it);
}

std::shared_ptr<WindowRecord> WindowRegistry::Find(HWND window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(window));
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> WindowRegistry::FindOwn(HWND window) const {
  std::shared_ptr<WindowRecord> record = Find(window);
  // The ownership test runs after Find has dropped the lock; the returned record stays valid
  // through the shared_ptr.
  return record && record->queue->IsOwnedByCallingThread() ? record : nullptr;
}

std::vector<HWND> WindowRegistry::OwnedBy(HWND owner) const {
  std::lock_guard lock(mutex_);
  std::vector<HWND> owned;
  // A linear scan of every window; only windows whose direct owner is `owner` are listed, not
  // their own owned windows.
  for (const auto& [id, record] : windows_) {
    if (record->owner == owner)
      owned.push_back(reinterpret_cast<HWND>(id));
  }
  return owned;
}

bool WindowRegistry::Post(HWND window, const Message& message, PostKind kind, const Rect& area) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(window));
  if (it == windows_.end())
    return false;
  it->second->queue->Post(message, kind, area);
  return true;
}

}  // namespace platform
