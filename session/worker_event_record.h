// One stage report of the install pipeline on its way from a worker thread to the window:
// the worker posts a copy with WM_WORKER_EVENT, the window's thread adopts it and frees it
// after handling.
//
// A posted message that the window never takes (it was destroyed first) is dropped with
// what it points at still allocated, so the copies in flight are held here until adopted:
// whatever is left when the last holder lets go is freed then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win_defs.h"

inline constexpr uint32_t WM_WORKER_EVENT = 2024;  // WM_USER + 1000

struct WorkerEventRecord {
  int code = 0;
  double value = 0.0;
  std::wstring text;
};

class WorkerEventRecords {
 public:
  // Posts a copy of the report to `window`; any thread. False when the window is gone (the
  // copy is freed at once then).
  bool Post(HWND window, int code, double value, const std::wstring& text);

  // On the window's thread: takes the record a WM_WORKER_EVENT carries in lParam. Null for
  // a message that carries none of this object's records.
  std::unique_ptr<WorkerEventRecord> Adopt(intptr_t lParam);

 private:
  std::mutex mutex_;
  std::map<intptr_t, std::unique_ptr<WorkerEventRecord>> inFlight_;
};
