#include "utils/child_process.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace Utils {

ChildProcess::ChildProcess() {
  // A failure leaves the pipes already made to their destructors.
  if (!input_.Open() || !output_.Open())
    throw Exception();
}

void ChildProcess::Start(const std::wstring& commandLine) {
  platform::StandardHandles handles;
  handles.input = input_.ReadEnd().Get();
  handles.output = output_.WriteEnd().Get();
  if (process_.Start(commandLine, handles) != 0)
    throw Exception();
  // Only the child writes the output now, so the read sees the end once it has ended.
  output_.WriteEnd().Reset();
  input_.ReadEnd().Reset();
}

long ChildProcess::ReadOutput(void* buffer, size_t size) {
  if (!ended_) {
    if (!WaitForOutputOrEnd())
      return -1;
    if (!ended_)
      return output_.Read(buffer, size);  // readable: returns at once
  }
  // Everything the child wrote was in the pipe when it ended; what comes later is not its
  // own, and a reader that waited for it could wait forever.
  if (leftAfterEnd_ == 0)
    return 0;
  const long count = output_.Read(buffer, std::min(size, leftAfterEnd_));
  leftAfterEnd_ = count > 0 ? leftAfterEnd_ - static_cast<size_t>(count) : 0;
  return count;
}

bool ChildProcess::WaitForOutputOrEnd() {
  const int endHandle = process_.EndHandle();
  pollfd ready[2] = {{output_.ReadEnd().Get(), POLLIN, 0}, {endHandle, POLLIN, 0}};
  const nfds_t count = endHandle >= 0 ? 2 : 1;
  for (;;) {
    const int result = poll(ready, count, endHandle >= 0 ? -1 : kEndCheckMs);
    if (result < 0 && errno != EINTR)
      return false;
    // The end is looked at first: once the child has ended, what it left is read by count.
    if ((endHandle < 0 || ready[1].revents != 0) && ChildHasEnded()) {
      ended_ = true;
      leftAfterEnd_ = output_.Unread();
      return true;
    }
    if (result > 0 && ready[0].revents != 0)
      return true;
  }
}

}  // namespace Utils
