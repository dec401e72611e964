// The door between a downloader's worker threads and its owner's callback. Workers report
// through it; the owner's side closes it when the downloader is destroyed, and from then on
// no report gets through. Closing waits for a report in progress, so once Close returns the
// owner's callback is never entered again.
#pragma once

#include <mutex>
#include <string>

#include "download/downloader.h"

class ReportGate {
 public:
  explicit ReportGate(StageCallback callback) : callback_(std::move(callback)) {}

  void Report(int code, double value, const std::wstring& text) {
    std::lock_guard lock(mutex_);
    if (callback_)
      callback_(code, value, text);
  }

  void Close() {
    std::lock_guard lock(mutex_);
    callback_ = nullptr;
  }

 private:
  // Recursive, so a callback may call start() or report again on the same thread.
  std::recursive_mutex mutex_;
  StageCallback callback_;
};
