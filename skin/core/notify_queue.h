// CNotifyQueue: the asynchronous notifications a manager has yet to deliver.
#pragma once

#include <deque>
#include <mutex>

#include "skin/core/skin_types.h"

namespace SkinUI {

// Filled from any thread, drained on the window's thread one record at a time. It also
// tracks whether a drain message is on its way, so that a burst of records posts once.
class CNotifyQueue {
 public:
  // Queues `msg`. Unless `allowRepeat`, a queued record of the same sender and type takes
  // the new values instead. True when the caller must post the drain message.
  bool Push(const TSkinNotify& msg, bool allowRepeat);
  // No drain message is on its way any more (a drain begins, or the post failed): the
  // next push posts again.
  void ClearPending();
  // Takes the oldest record; false when there is none.
  bool Pop(TSkinNotify& msg);
  // Drops every queued record `sender` sent.
  void Forget(const CControlUI* sender);

 private:
  std::mutex asyncMutex_;
  std::deque<TSkinNotify> asyncQueue_;
  bool asyncPending_ = false;
};

}  // namespace SkinUI
