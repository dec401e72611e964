// The door between a downloader's worker threads and its owner's callback. Workers report
// through it; the owner's side closes it when the downloader is destroyed, and from then on
// no report gets through. Closing waits for a report in progress on another thread, so once
// Close returns the owner's callback is never entered again.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "download/downloader.h"

class ReportGate {
 public:
  explicit ReportGate(StageCallback callback)
      : callback_(std::make_shared<const StageCallback>(std::move(callback))) {}

  void Report(int code, double value, const std::wstring& text) {
    std::lock_guard lock(mutex_);
    // A copy of the pointer keeps the function alive through a Close made from inside it.
    std::shared_ptr<const StageCallback> callback = callback_;
    if (callback && *callback)
      (*callback)(code, value, text);
  }

  void Close() {
    std::lock_guard lock(mutex_);
    callback_.reset();
  }

 private:
  // Recursive, so a callback may call start() or report again on the same thread.
  std::recursive_mutex mutex_;
  std::shared_ptr<const StageCallback> callback_;
};
