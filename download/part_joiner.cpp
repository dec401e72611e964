/*
 * Appends one open file to another, first through copy_file_range and, when the kernel refuses
 * that pair of files, through CopyByBlocks from the offsets already reached. Both paths use
 * explicit offsets, so neither descriptor's own file position is used or moved.
 */
#include "download/part_joiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace PartJoiner {

namespace {

constexpr int64_t kBlock = 1048576;

// The kernel cannot copy between these two files; the buffer can.
bool NeedsBlocks(int error) {
  // These errno values mean only that the kernel cannot copy between the two files; any other
  // error is a real failure.
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

bool WriteAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t wrote = ::pwrite(fd, data, size, offset);
    if (wrote < 0 && errno == EINTR)
      continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (wrote <= 0)
      return false;
    data += wrote;
    size -= static_cast<size_t>(wrote);
    offset += wrote;
  }
  return true;
}

}  // namespace

int64_t CopyByBlocks(int target, int64_t targetOffset, int source, int64_t sourceOffset,
                     int64_t length) {
  // The buffer is at most 1 MiB and at least one byte, so a zero length still has a valid data
  // pointer.
  std::vector<char> block(static_cast<size_t>(std::clamp<int64_t>(length, 1, kBlock)));
  int64_t copied = 0;
  while (copied < length) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(length - copied, kBlock));
    const ssize_t got = ::pread(source, block.data(), want, sourceOffset + copied);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      break;  // the source ended early; the caller's size check tells
    if (!WriteAll(target, block.data(), static_cast<size_t>(got), targetOffset + copied))
      return -1;
    copied += got;
  }
  return copied;
}

int64_t Append(int target, int source) {
  struct stat targetInfo {};
  struct stat sourceInfo {};
  if (::fstat(target, &targetInfo) != 0 || ::fstat(source, &sourceInfo) != 0)
    return -1;
  const int flags = ::fcntl(target, F_GETFL);
  // copy_file_range refuses an append-mode target, so O_APPEND is cleared and writing starts at
  // the target size that fstat gave.
  if (flags < 0 || ((flags & O_APPEND) && ::fcntl(target, F_SETFL, flags & ~O_APPEND) != 0))
    return -1;
  off_t in = 0;
  off_t out = targetInfo.st_size;
  const int64_t length = sourceInfo.st_size;
  while (in < length) {
    const ssize_t copied =
        ::copy_file_range(source, &in, target, &out, static_cast<size_t>(length - in), 0);
    if (copied < 0 && errno == EINTR)
      continue;
    // After a refusal, the rest goes through the buffer from the current offsets, and the result
    // counts the bytes done by both paths.
    if (copied < 0 && NeedsBlocks(errno)) {
      const int64_t rest = CopyByBlocks(target, out, source, in, length - in);
      return rest < 0 ? -1 : in + rest;
    }
    if (copied < 0)
      return -1;
    if (copied == 0)
      break;  // the source is shorter than it was
  }
  // This is the total read from the source; it is less than the source's fstat size when the
  // source shrank during the copy.
  return in;
}

}  // namespace PartJoiner
