#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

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
