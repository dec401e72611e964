// Collects the stage reports of a runner, in the order they arrive, for the runner tests.
#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "platform/text_encoding.h"

struct StageReport {
  int code = 0;
  double value = 0.0;
  std::wstring text;

  bool operator==(const StageReport&) const = default;
};

inline void PrintTo(const StageReport& report, std::ostream* out) {
  *out << "{" << report.code << ", " << report.value << ", \"" << platform::WideToUtf8(report.text)
       << "\"}";
}

class StageReports {
 public:
  // The callback to hand to a runner; this object must outlive the runner.
  StageCallback Callback() {
    return [this](int code, double value, const std::wstring& text) {
      std::lock_guard lock(mutex_);
      reports_.push_back({code, value, text});
      changed_.notify_all();
    };
  }

  std::vector<StageReport> All() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
  }

  // Waits until `expected` has arrived.
  void WaitFor(const StageReport& expected) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      for (const StageReport& report : reports_) {
        if (report == expected)
          return true;
      }
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StageReport> reports_;
};
