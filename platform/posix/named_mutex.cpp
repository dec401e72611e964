#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/folder_trust.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

std::wstring OwnFolderName() {
  return L"quorvane-" + std::to_wstring(::geteuid());
}

// A real folder of ours (not a link) that nobody else can change.
bool IsOwnSafeFolder(const std::wstring& folder) {
  struct stat info;
  return ::lstat(NativePath(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         IsFolderSafeFromOtherUsers(folder);
}

// $XDG_RUNTIME_DIR, when it is ours: after su it still names the first user's folder.
std::wstring RuntimeFolderFromEnvironment() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/')
    return L"";
  std::wstring folder = FromNativePath(runtime);
  return IsOwnSafeFolder(folder) ? folder : L"";
}

std::wstring CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/')
    return FromNativePath(cache);
  std::wstring home = HomeFolder();
  return home.empty() ? L"" : JoinPath(home, L".cache");
}

// A private folder in the user's cache folder: nobody else can create it before us, so two
// installers of the user still find the same lock when /tmp holds a stranger's folder.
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
  return CreatePrivateFolder(folder) && IsOwnSafeFolder(folder) ? folder : L"";
}

// A fresh folder, made once per process: it excludes nobody else, but the process still
// runs.
std::wstring FreshRuntimeFolder() {
  static std::mutex mutex;
  static std::wstring folder;
  std::lock_guard lock(mutex);
  if (folder.empty() || !IsOwnSafeFolder(folder))
    folder = CreateFreshPrivateFolder(L"/tmp/" + OwnFolderName() + L".");
  return folder;
}

bool LockExclusive(int fd, int how) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

// The lock file when it is a regular file of ours.
UniqueFd OpenOwnLockFile(int folder, const std::string& name) {
  UniqueFd fd(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat info;
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    return UniqueFd();
  }
  return fd;
}

// Anything else at the lock's name in our own folder (a file left by root, a link) is
// removed and the lock file made anew. The folder lock keeps two installers repairing at
// once from removing each other's new file; a writer that does not take it loses one race.
UniqueFd ReplaceLockFile(int folder, const std::string& name) {
  if (!LockExclusive(folder, LOCK_EX))
    return UniqueFd();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (UniqueFd fd = OpenOwnLockFile(folder, name))
      return fd;
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
      return UniqueFd();
    UniqueFd fd(
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd || errno != EEXIST)
      return fd;
  }
  return UniqueFd();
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

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::wstring& name) {
  std::wstring folderPath = UserRuntimeFolder();
  if (folderPath.empty())
    return nullptr;
  UniqueFd folder(::open(NativePath(folderPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder)
    return nullptr;
  std::string file = NativePath(name + L".lock");
  UniqueFd lock = OpenOwnLockFile(folder.Get(), file);
  if (!lock)
    lock = ReplaceLockFile(folder.Get(), file);
  if (!lock || !LockExclusive(lock.Get(), LOCK_EX | LOCK_NB))
    return nullptr;  // EWOULDBLOCK: another process holds it
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(lock)));
}

NamedMutex::~NamedMutex() {
  ::flock(lock_.Get(), LOCK_UN);
}

}  // namespace platform
