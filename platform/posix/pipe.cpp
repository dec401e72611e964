/*
 * Wraps an anonymous pipe: Open makes both ends close-on-exec, Read retries on EINTR and returns
 * the byte count, 0 at end of file, or -1, and Unread gives the bytes waiting, 0 when unknown.
 */
#include "platform/pipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool Pipe::Open() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return false;
  read_.Reset(ends[0]);
  write_.Reset(ends[1]);
  return true;
}

long Pipe::Read(void* buffer, size_t size) {
  while (true) {
    ssize_t count = read(read_.Get(), buffer, size);
    if (count >= 0)
      return static_cast<long>(count);
    if (errno != EINTR)
      return -1;
  }
}

size_t Pipe::Unread() const {
  int count = 0;
  if (ioctl(read_.Get(), FIONREAD, &count) != 0 || count < 0)
    return 0;
  return static_cast<size_t>(count);
}

}  // namespace platform
