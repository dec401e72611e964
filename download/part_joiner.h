// Appends one part file to another inside the kernel (copy_file_range), so joining the parts
// of a package costs no copy through user space. Where the kernel cannot copy between the two
// files (another file system, an old kernel, a file system without support), the bytes go
// through a 1 MiB buffer instead.
#pragma once

#include <cstdint>

namespace PartJoiner {

// Appends all of `source` (from its first byte) after the last byte of `target`. Both are
// open descriptors: `source` readable, `target` writable; an append-mode target is switched
// to positioned writes, which copy_file_range needs. Returns the count of bytes appended, or
// -1 on a read or write error.
int64_t Append(int target, int source);

// Copies `length` bytes of `source` from `sourceOffset` to `target` at `targetOffset` through
// a buffer of 1 MiB. Returns the count copied (less than `length` when `source` ends first),
// or -1 on an error.
int64_t CopyByBlocks(int target, int64_t targetOffset, int source, int64_t sourceOffset,
                     int64_t length);

}  // namespace PartJoiner
