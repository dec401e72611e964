#include "platform/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

// A trailing separator would make the system follow a final link despite O_NOFOLLOW.
std::wstring_view WithoutTrailingSeparators(std::wstring_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back()))
    path.remove_suffix(1);
  return path;
}

}  // namespace

std::wstring UserTempFolder() {
  for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    if (value && *value)
      return std::wstring(WithoutTrailingSeparators(FromNativePath(value)));
  }
  return L"/tmp";
}

bool CreatePrivateFolder(std::wstring_view path) {
  path = WithoutTrailingSeparators(path);
  if (path.empty())
    return false;
  std::string native = NativePath(path);
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  UniqueFd folder(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder)
    return false;
  struct stat info;
  if (::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::fchmod(folder.Get(), 0700) != 0)
    return false;
  return true;
}

std::wstring CreateFreshPrivateFolder(std::wstring_view prefix) {
  std::string pattern = NativePath(prefix) + "XXXXXX";
  if (!::mkdtemp(pattern.data()))
    return L"";
  return FromNativePath(pattern);
}

}  // namespace platform
