// A child process started directly (never through a shell) from a command line kept as
// one string, as the installer builds it, or from its arguments one by one. The object owns the
// child's process id until the child is reaped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// The descriptors that become the child's fds 0, 1 and 2; -1 stands for /dev/null.
struct StandardHandles {
  int input = -1;
  int output = -1;
  int error = -1;
};

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Reaps the child when it has ended. A child that still runs is left running: it is not
  // killed, and it is reaped by init once this process has ended.
  ~Process();

  // Starts the program named by the first element of `commandLine` (split with
  // SplitCommandLine; looked up on PATH when it holds no '/') with the other elements as
  // its arguments, the given standard handles, the current environment and, when
  // `workingFolder` is not empty, that working folder. The child starts with no blocked
  // signals, every signal at its default action, no descriptor open besides 0, 1 and 2,
  // and in a process group of its own, so a Ctrl+C in this process's terminal reaches
  // this process alone. Returns 0, or the errno value of the failure (ENOENT for a missing
  // program, EBUSY when this object already has a child).
  int Start(std::wstring_view commandLine, const StandardHandles& handles,
            std::wstring_view workingFolder = {});

  // The same with the program and its arguments given one by one: each reaches the child
  // unchanged, whatever quotes, backslashes or blanks it holds. EINVAL for an empty `argv`
  // or an empty program.
  int StartWithArguments(const std::vector<std::wstring>& argv, const StandardHandles& handles,
                         std::wstring_view workingFolder = {});

  bool Started() const { return pid_ > 0; }
  pid_t Id() const { return pid_; }

  // kStillActive (259) while the child runs; then its exit status, or 128 + the signal
  // number when a signal ended it. 0 when there is no child.
  uint32_t ExitCode();

  // The number of the signal that ended the child; 0 while it runs, after an exit (whatever
  // its status) and when there is no child. Tells "killed by signal 9" from "exit 137".
  int EndSignal();

  // A descriptor that polls readable once the child has ended; -1 once it is reaped, or
  // when the kernel offers none (then only Wait tells the end).
  int EndHandle() const { return pidFd_.Get(); }

  // Waits up to `timeoutMs` milliseconds (kInfinite: no limit) for the child to end;
  // true when it has ended (or there is no child).
  bool Wait(uint32_t timeoutMs);

  // Sends SIGKILL to a child that has not been reaped yet; false otherwise.
  bool Kill();

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  UniqueFd pidFd_;  // wakes poll() when the child ends; invalid when the kernel lacks it
  bool reaped_ = false;
  uint32_t exitCode_ = 0;
  int endSignal_ = 0;
};

}  // namespace platform
