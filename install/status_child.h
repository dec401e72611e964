// The child process of a runner (the package or the old uninstaller) as its watcher thread
// drives it: start it, read its status lines until it has ended, wait for it and tell how
// it ended.
//
// A child is never cut off: a package still working after its last status line, or while
// its runner is being destroyed, is waited for. The runner's owner may only stop later
// starts (Stop), from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "utils/child_process.h"

// How a child ended: by a signal, or with an exit status.
struct ChildEnding {
  int signal = 0;           // the signal's number; 0 when the child exited
  uint32_t exitStatus = 0;  // meaningful when `signal` is 0

  // Ended by a signal or with a status other than 0.
  bool Abnormal() const { return signal != 0 || exitStatus != 0; }
  // "退出码 N" or "信号 N", N in decimal.
  std::wstring Detail() const;
};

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

  // Watcher thread. Reads the child's standard output until the child has ended and what
  // it wrote is read (or every writer has closed it), and calls `handle` with every block
  // of whole lines, then once more with an unfinished last line if there is one. Reading
  // goes on even when the runner no longer needs the lines, so a child never blocks on a
  // full pipe; a process the child left behind holding the output does not keep it going.
  void ReadLines(const std::function<void(std::string_view bytes)>& handle);

  // Watcher thread. Waits, without time limit, for the child to end, releases it and tells
  // how it ended (a zero exit when there was no child).
  ChildEnding WaitAndRelease();

  // Any thread: refuses later starts. A child already running goes on to its end.
  void Stop();

 private:
  static constexpr size_t kReadSize = 1024;

  std::mutex mutex_;  // guards stopped_, so a start and a stop never cross
  bool stopped_ = false;
  // Touched by the watcher thread alone.
  std::unique_ptr<Utils::ChildProcess> child_;
};
