/*
 * Records every report a downloader sends, under a mutex, and wakes waiters through one condition
 * variable; reports that arrive after Close are also counted as late. The query methods copy the
 * list under the lock and filter the copy. Finals scans the live list, so it runs only with the
 * lock held, as inside the wait predicates.
 */
#include "tests/support/lib/report_log.h"

#include <chrono>

namespace test {

StageCallback ReportLog::Callback() {
  return [this](int code, double value, const std::wstring& text) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back({code, value, text});
      // closed_ is read under the same lock that Close takes, so each report is counted as either
      // before or after Close.
      if (closed_)
        ++late_;
    }
    // Waiters are notified after the lock is released, so a woken waiter can take it at once.
    changed_.notify_all();
    // start() runs on the reporting thread inside the callback, after mutex_ has been released.
    if (code == DL_CODE_RETRY && restart)
      restart.load()->start();
  };
}

void ReportLog::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

int ReportLog::LateReports() const {
  std::lock_guard lock(mutex_);
  return late_;
}

bool ReportLog::WaitForFinal(size_t runs) {
  std::unique_lock lock(mutex_);
  // With a predicate, wait_for returns the predicate's value at the timeout, so false means fewer
  // than `runs` final reports within a minute.
  return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return Finals() >= runs; });
}

bool ReportLog::WaitFor(int code) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
    for (const auto& report : reports_) {
      if (report.code == code)
        return true;
    }
    return false;
  });
}

std::vector<ReportLog::Report> ReportLog::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<ReportLog::Report> ReportLog::Events() const {
  std::vector<Report> events;
  for (auto& report : Reports()) {
    if (report.code != DL_CODE_PROGRESS)
      events.push_back(report);
  }
  return events;
}

std::vector<int> ReportLog::EventCodes() const {
  std::vector<int> codes;
  for (auto& report : Events())
    codes.push_back(report.code);
  return codes;
}

std::vector<double> ReportLog::ProgressValues() const {
  std::vector<double> values;
  for (auto& report : Reports()) {
    if (report.code == DL_CODE_PROGRESS)
      values.push_back(report.value);
  }
  return values;
}

size_t ReportLog::Finals() const {
  size_t finals = 0;
  for (const auto& report : reports_) {
    // Each success, failure or retry ends one run, so a retry followed by a success counts as 2.
    if (report.code == DL_CODE_SUCCESS || report.code == DL_CODE_FAIL ||
        report.code == DL_CODE_RETRY)
      ++finals;
  }
  return finals;
}

}  // namespace test
