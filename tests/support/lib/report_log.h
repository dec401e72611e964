// Collects a downloader's reports. Declare it before the downloader, so it outlives it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "download/downloader.h"

namespace test {

class ReportLog {
 public:
  struct Report {
    int code;
    double value;
    std::wstring text;
  };

  // The callback to hand to the downloader. When `restart` is set, it answers
  // DL_CODE_RETRY by calling start() on it from inside the report, as the pipeline does.
  StageCallback Callback();

  // From now on every report counts as late (call it right after destroying the downloader).
  void Close();
  int LateReports() const;

  // Waits (up to a minute) until `runs` runs have made their final report.
  bool WaitForFinal(size_t runs = 1);
  // Waits (up to a minute) until a report with `code` came.
  bool WaitFor(int code);

  std::vector<Report> Reports() const;
  // The reports without DL_CODE_PROGRESS.
  std::vector<Report> Events() const;
  std::vector<int> EventCodes() const;
  std::vector<double> ProgressValues() const;

  std::atomic<CDownloader*> restart{nullptr};

 private:
  size_t Finals() const;  // mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  bool closed_ = false;
  int late_ = 0;
};

}  // namespace test
