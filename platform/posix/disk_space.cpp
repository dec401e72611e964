/*
 * Reports a path's free and total space with statvfs, walking up to the nearest existing ancestor
 * when the path itself does not exist yet.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// The folder one level up: "a/b" -> "a", "/a" -> "/", "a" -> ".".
std::wstring Parent(const std::wstring& path) {
  std::wstring folder = FolderOf(path);
  return folder.empty() ? L"." : folder;
}

std::wstring WithoutTrailingSeparators(std::wstring_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back()))
    path.remove_suffix(1);
  return std::wstring(path);
}

}  // namespace

int QueryDiskSpace(std::wstring_view path, DiskSpace& space) {
  if (path.empty())
    return ENOENT;
  std::wstring current = WithoutTrailingSeparators(path);
  for (;;) {
    struct statvfs info;
    if (::statvfs(NativePath(current).c_str(), &info) == 0) {
      // Block counts are in f_frsize units; f_bsize stands in when that is zero.
      uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
      space.freeBytesAvailableToCaller = uint64_t{info.f_bavail} * unit;
      space.totalBytes = uint64_t{info.f_blocks} * unit;
      space.totalFreeBytes = uint64_t{info.f_bfree} * unit;
      return 0;
    }
    int error = errno;
    std::wstring parent = Parent(current);
    // Only a missing or non-folder component moves the query up a level; any other errno, or a
    // path that is its own parent, ends the walk with that errno.
    if ((error != ENOENT && error != ENOTDIR) || parent == current)
      return error;
    current = WithoutTrailingSeparators(parent);
  }
}

}  // namespace platform
