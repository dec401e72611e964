/*
 * Path helpers on wide strings that split and join text with IsPathSeparator and turn paths into
 * native bytes with NativePath before each system call.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/text_encoding.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

// Scans from the end; npos when the path has no separator.
size_t LastSeparator(std::wstring_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1]))
      return i - 1;
  }
  return std::wstring_view::npos;
}

bool StatPath(std::wstring_view path, struct stat& info) {
  return !path.empty() && ::stat(NativePath(path).c_str(), &info) == 0;
}

}  // namespace

std::wstring JoinPath(std::wstring_view a, std::wstring_view b) {
  if (a.empty())
    return std::wstring(b);
  if (b.empty())
    return std::wstring(a);
  // Leading separators of `b` are dropped, so JoinPath(L"/usr/", L"/bin") gives L"/usr/bin". If
  // `b` holds only separators, the result is `a` ending in a single '/'.
  while (!b.empty() && IsPathSeparator(b.front()))
    b.remove_prefix(1);
  std::wstring joined(a);
  if (!IsPathSeparator(joined.back()))
    joined += L'/';
  joined += b;
  return joined;
}

std::wstring FileNameOf(std::wstring_view path) {
  size_t separator = LastSeparator(path);
  // A bare name is its own file name; a path ending in a separator has an empty file name.
  if (separator == std::wstring_view::npos)
    return std::wstring(path);
  return std::wstring(path.substr(separator + 1));
}

std::wstring FolderOf(std::wstring_view path) {
  size_t separator = LastSeparator(path);
  if (separator == std::wstring_view::npos)
    return L"";
  // The root stays: FolderOf(L"/etc") is L"/", not empty text.
  if (separator == 0)
    return std::wstring(path.substr(0, 1));
  return std::wstring(path.substr(0, separator));
}

bool PathExists(std::wstring_view path) {
  struct stat info;
  return StatPath(path, info);
}

bool IsDirectory(std::wstring_view path) {
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool CreateFolder(std::wstring_view path) {
  if (path.empty()) {
    // mkdir is never called with an empty path; errno is set so that callers still see a reason.
    errno = ENOENT;
    return false;
  }
  // The process umask trims the 0777.
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool CopyFileOver(std::wstring_view from, std::wstring_view to) {
  std::error_code error;
  // The error_code overload reports a failure as false instead of throwing.
  return std::filesystem::copy_file(NativePath(from), NativePath(to),
                                    std::filesystem::copy_options::overwrite_existing, error);
}

bool DeleteFile(std::wstring_view path) {
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool MakeOwnerExecutable(std::wstring_view path) {
  // Non-blocking, so a FIFO planted at the name cannot hold the open.
  UniqueFd file(::open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!file || ::fstat(file.Get(), &info) != 0)
    return false;
  // Only a regular file of the effective user with a single link is changed. fchmod works on the
  // descriptor already opened, not the name, and S_IRWXU sets the mode to 0700, clearing the group
  // and other bits.
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1)
    return false;
  return ::fchmod(file.Get(), S_IRWXU) == 0;
}

}  // namespace platform
