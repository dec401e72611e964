// A hidden child process whose standard input and output are pipes to this process. Its
// standard error goes to /dev/null, so a child that writes much there never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pipe.h"
#include "platform/process.h"
#include "utils/exception.h"

namespace Utils {

class ChildProcess {
 public:
  // Creates the pipes; throws Utils::Exception when one cannot be created.
  ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes every pipe end and reaps the child if it has ended; a running child goes on.
  ~ChildProcess() = default;

  // Starts the command line (program and arguments split as the desktop platform splits
  // them; any length) with the current environment and working folder, in a process group
  // of its own. Throws Utils::Exception when the process cannot be created (a missing
  // program, a second Start).
  void Start(const std::wstring& commandLine);

  // The read end of the child's standard output.
  int OutputHandle() const { return output_.ReadEnd().Get(); }

  // Reads up to `size` bytes of the child's output, waiting for some: the number of bytes,
  // -1 on an error, or 0 at the end. The end comes when every writer has closed the output,
  // or once the child has ended and what it wrote has been read: a process the child left
  // behind with the output still open does not hold the reader.
  long ReadOutput(void* buffer, size_t size);

  // platform::kStillActive (259) while the child runs, then its exit status (128 + the
  // signal number when a signal ended it).
  uint32_t ExitCode() { return process_.ExitCode(); }

  // The signal that ended the child; 0 while it runs or when it exited.
  int EndSignal() { return process_.EndSignal(); }

  // Waits up to `timeoutMs` (platform::kInfinite: no limit); true once the child has ended.
  bool Wait(uint32_t timeoutMs) { return process_.Wait(timeoutMs); }

  bool Kill() { return process_.Kill(); }
  uint32_t ProcessId() const { return static_cast<uint32_t>(process_.Id()); }

 private:
  // Without a pidfd the end of the child is looked for this often while its output is quiet.
  static constexpr int kEndCheckMs = 100;

  // Waits until the output can be read or the child has ended; false on a poll error.
  bool WaitForOutputOrEnd();
  bool ChildHasEnded() { return process_.Wait(0); }

  platform::Process process_;
  platform::Pipe input_;
  platform::Pipe output_;
  // Set once the child has ended: the bytes that were still unread then, the rest of its
  // output.
  bool ended_ = false;
  size_t leftAfterEnd_ = 0;
};

}  // namespace Utils
