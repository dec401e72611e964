// The child process of a runner (the package or the old uninstaller) as its watcher thread
// drives it: start it, read its status lines to the end of its output, wait for it.
//
// The runner's owner may stop it from another thread at any time (the runner is being
// destroyed): the child is killed, so a watcher blocked in a read or a wait wakes up, and
// no child is started afterwards. A runner's teardown therefore never hangs on a child
// that does not end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "utils/child_process.h"

class StatusChild {
 public:
  StatusChild() = default;
  StatusChild(const StatusChild&) = delete;
  StatusChild& operator=(const StatusChild&) = delete;
  ~StatusChild() = default;

  // Watcher thread. Releases an earlier child and starts `commandLine` (never through a
  // shell). False when the pipes or the process cannot be created, or once Stop() was
  // called.
  bool Start(const std::wstring& commandLine);

  // Watcher thread. Reads the child's standard output to its end (the child and whatever
  // inherited its output have closed it) and calls `handle` with every block of whole
  // lines, then once more with an unfinished last line if there is one. Reading goes on
  // to the end even when the runner no longer needs the lines, so a child never blocks on
  // a full pipe.
  void ReadLines(const std::function<void(std::string_view bytes)>& handle);

  // Watcher thread. Waits, without time limit, for the child to end and releases it.
  void WaitAndRelease();

  // Any thread: kills the child if one runs and refuses later starts.
  void Stop();

 private:
  static constexpr size_t kReadSize = 1024;
  // A wait holds the lock only this long at a time, so Stop() gets in between.
  static constexpr uint32_t kWaitSliceMs = 100;

  std::mutex mutex_;  // guards stopped_, the child_ pointer's changes and its process
  bool stopped_ = false;
  // Changed only by the watcher thread (under the lock), so the watcher may read through it
  // without the lock; reading the output pipe never touches the process that Stop() kills.
  std::unique_ptr<Utils::ChildProcess> child_;
};
