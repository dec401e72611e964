// Collects the stage reports of a runner, in the order they arrive, for the runner tests.
#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "download/downloader.h"

struct StageReport {
  int code = 0;
  double value = 0.0;
  std::wstring text;

  bool operator==(const StageReport&) const = default;
};

void PrintTo(const StageReport& report, std::ostream* out);

class StageReports {
 public:
  // The callback to hand to a runner; this object must outlive the runner.
  StageCallback Callback();

  std::vector<StageReport> All() const;
  void Clear();

  // Waits until `expected` has arrived.
  void WaitFor(const StageReport& expected);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StageReport> reports_;
};
