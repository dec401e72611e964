/*
 * Gathers a runner's stage reports under a mutex. The callback appends a report and notifies, and
 * WaitFor blocks until an equal report is in the list, where equality uses the defaulted == over
 * code, value and text. PrintTo renders a report, with its text in UTF-8, for failure messages.
 */
#include "tests/support/lib/stage_reports.h"

#include <algorithm>

#include "platform/text_encoding.h"

void PrintTo(const StageReport& report, std::ostream* out) {
  *out << "{" << report.code << ", " << report.value << ", \"" << platform::WideToUtf8(report.text)
       << "\"}";
}

StageCallback StageReports::Callback() {
  return [this](int code, double value, const std::wstring& text) {
    std::lock_guard lock(mutex_);
    reports_.push_back({code, value, text});
    changed_.notify_all();
  };
}

std::vector<StageReport> StageReports::All() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

void StageReports::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

void StageReports::WaitFor(const StageReport& expected) {
  std::unique_lock lock(mutex_);
  // There is no timeout, the value must match exactly as a double, and Clear can remove a report
  // before a waiter sees it.
  changed_.wait(lock, [&] { return std::ranges::find(reports_, expected) != reports_.end(); });
}
