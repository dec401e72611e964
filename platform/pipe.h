// An anonymous pipe whose two ends are close-on-exec, so no child inherits them unless it
// is handed one explicitly as a standard handle.
#pragma once

#include <cstddef>

#include "platform/unique_fd.h"

namespace platform {

class Pipe {
 public:
  // Creates the pipe; false (errno kept) when it cannot be created.
  bool Open();

  UniqueFd& ReadEnd() { return read_; }
  UniqueFd& WriteEnd() { return write_; }
  const UniqueFd& ReadEnd() const { return read_; }

  // Reads up to `size` bytes from the read end, waiting for data: the number of bytes read,
  // 0 at the end (every write end is closed), -1 on an error. Interrupted reads are retried.
  long Read(void* buffer, size_t size);

  // The number of bytes waiting at the read end (0 when it cannot be told). As long as no
  // one else reads, that many bytes can be read without waiting.
  size_t Unread() const;

 private:
  UniqueFd read_;
  UniqueFd write_;
};

}  // namespace platform
