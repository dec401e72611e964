// CNotifyQueue: the queue of asynchronous notifications and its drain flag.
#include "skin/core/notify_queue.h"

#include <algorithm>

namespace SkinUI {

// Coalescing keeps the queued record's place and updates only wParam, lParam, timestamp and mouse.
// Only the push that turns asyncPending_ on returns true: three pushes before a drain return true,
// false, false.
bool CNotifyQueue::Push(const TSkinNotify& msg, bool allowRepeat) {
  std::lock_guard<std::mutex> lock(asyncMutex_);
  auto same = asyncQueue_.end();
  if (!allowRepeat) {
    same = std::find_if(asyncQueue_.begin(), asyncQueue_.end(), [&msg](const TSkinNotify& q) {
      return q.sender == msg.sender && q.type == msg.type;
    });
  }
  if (same != asyncQueue_.end()) {
    same->wParam = msg.wParam;
    same->lParam = msg.lParam;
    same->timestamp = msg.timestamp;
    same->mouse = msg.mouse;
  } else {
    asyncQueue_.push_back(msg);
  }
  if (asyncPending_)
    return false;
  asyncPending_ = true;
  return true;
}

// Records already queued stay; the next Push returns true and so posts again.
void CNotifyQueue::ClearPending() {
  std::lock_guard<std::mutex> lock(asyncMutex_);
  asyncPending_ = false;
}

bool CNotifyQueue::Pop(TSkinNotify& msg) {
  std::lock_guard<std::mutex> lock(asyncMutex_);
  if (asyncQueue_.empty())
    return false;
  msg = std::move(asyncQueue_.front());
  asyncQueue_.pop_front();
  return true;
}

// Runs under the lock, so a record that a drain has not yet popped is dropped before it is
// delivered.
void CNotifyQueue::Forget(const CControlUI* sender) {
  std::lock_guard<std::mutex> lock(asyncMutex_);
  std::erase_if(asyncQueue_, [sender](const TSkinNotify& msg) { return msg.sender == sender; });
}

}  // namespace SkinUI
