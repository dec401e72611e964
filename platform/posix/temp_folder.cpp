#include "platform/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/folder_trust.h"
#include "platform/known_folders.h"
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

std::wstring OwnFolderName() {
  return L"quorvane-" + std::to_wstring(::geteuid());
}

// A real folder of ours (not a link) that nobody else can enter or change.
bool IsOwnPrivateFolder(const std::wstring& folder) {
  struct stat info;
  return ::lstat(NativePath(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
         IsFolderSafeFromOtherUsers(folder);
}

// $XDG_RUNTIME_DIR, when it is ours: after su it still names the first user's folder, and
// after that user's logout it may name nothing at all.
std::wstring RuntimeFolderFromEnvironment() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/')
    return L"";
  std::wstring folder(WithoutTrailingSeparators(FromNativePath(runtime)));
  return IsOwnPrivateFolder(folder) ? folder : L"";
}

std::wstring CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/')
    return FromNativePath(cache);
  std::wstring home = HomeFolder();
  return home.empty() ? L"" : JoinPath(home, L".cache");
}

// A private folder in the user's cache folder: nobody else can create it before us, so two
// installers of the user still find the same folder when /tmp holds a stranger's folder.
// Nothing is created unless the cache folder's place is safe (a $HOME left over from su
// may belong to someone else); the result is checked again once it exists.
std::wstring RuntimeFolderInCache() {
  std::wstring cache = CacheFolder();
  if (cache.empty())
    return L"";
  std::wstring folder = JoinPath(cache, OwnFolderName());
  if (!IsFolderSafeFromOtherUsers(folder))
    return L"";
  ::mkdir(NativePath(cache).c_str(), 0700);  // the usual mode of a new cache folder
  return CreatePrivateFolder(folder) && IsOwnPrivateFolder(folder) ? folder : L"";
}

// A fresh folder, made once per process: it is shared with no other process, but this one
// still runs.
std::wstring FreshRuntimeFolder() {
  static std::mutex mutex;
  static std::wstring folder;
  std::lock_guard lock(mutex);
  if (folder.empty() || !IsOwnPrivateFolder(folder))
    folder = CreateFreshPrivateFolder(L"/tmp/" + OwnFolderName() + L".");
  return folder;
}

}  // namespace

std::wstring UserRuntimeFolder() {
  std::wstring folder = RuntimeFolderFromEnvironment();
  if (folder.empty()) {
    std::wstring shared = L"/tmp/" + OwnFolderName();
    folder = CreatePrivateFolder(shared) ? shared : RuntimeFolderInCache();
  }
  return folder.empty() ? FreshRuntimeFolder() : folder;
}

std::wstring UserTempFolder() {
  const char* value = std::getenv("TMPDIR");
  if (value && *value)
    return std::wstring(WithoutTrailingSeparators(FromNativePath(value)));
  return UserRuntimeFolder();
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
