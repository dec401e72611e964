/*
 * Keeps each posted report alive, keyed by its own address, until the window thread adopts it or
 * the posting fails, so no report in flight is left without an owner.
 */
#include "session/worker_event_record.h"

#include "platform/window_system.h"

bool WorkerEventRecords::Post(HWND window, int code, double value, const std::wstring& text) {
  auto record = std::make_unique<WorkerEventRecord>(WorkerEventRecord{code, value, text});
  const intptr_t key = reinterpret_cast<intptr_t>(record.get());
  {
    std::lock_guard lock(mutex_);
    inFlight_.emplace(key, std::move(record));
  }
  if (platform::PostMessage(window, WM_WORKER_EVENT, 0, key))
    return true;
  std::lock_guard lock(mutex_);
  inFlight_.erase(key);  // the window is gone
  return false;
}

std::unique_ptr<WorkerEventRecord> WorkerEventRecords::Adopt(intptr_t lParam) {
  std::lock_guard lock(mutex_);
  const auto found = inFlight_.find(lParam);
  if (found == inFlight_.end())
    return nullptr;
  std::unique_ptr<WorkerEventRecord> record = std::move(found->second);
  inFlight_.erase(found);
  return record;
}
