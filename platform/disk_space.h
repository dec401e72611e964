// Free space of the file system a path lives on.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct DiskSpace {
  uint64_t freeBytesAvailableToCaller = 0;  // what an unprivileged write may still use
  uint64_t totalBytes = 0;
  uint64_t totalFreeBytes = 0;
};

// Queries the file system of the nearest existing ancestor of the path (the path itself
// when it exists), so a folder that is yet to be created can be asked about. Both "/" and
// "\\" count as separators. Returns 0 or an errno value; `space` is set only on success.
int QueryDiskSpace(std::wstring_view path, DiskSpace& space);

}  // namespace platform
