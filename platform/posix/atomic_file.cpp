#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/unique_fd.h"
#include "platform/unique_handle.h"

namespace platform {

namespace {

struct Location {
  std::string folder;
  std::string name;
};

// Splits "dir/name" into its folder and file name; a bare name lives in ".".
Location Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A link is resolved so that the rename replaces its target instead of the link itself.
int ResolveLink(const std::string& path, std::string& resolved) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    resolved = path;
    return 0;
  }
  UniqueMemory<char> target(::realpath(path.c_str(), nullptr));
  if (!target)
    return errno;
  resolved = target.get();
  return 0;
}

void LockExclusive(int folderFd) {
  while (::flock(folderFd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

struct CurrentFile {
  bool exists = false;
  std::string content;
  struct stat info {};
};

int ReadAll(int fd, std::string& content) {
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0)
      return 0;
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    content.append(buffer, static_cast<size_t>(count));
  }
}

// A pipe at the name must not block the open, so it is opened without waiting for a writer.
int ReadCurrent(int folderFd, const std::string& name, LinkAtName link, CurrentFile& current) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (link == LinkAtName::kReplace)
    flags |= O_NOFOLLOW;
  UniqueFd fd(::openat(folderFd, name.c_str(), flags));
  if (!fd) {
    // ELOOP under O_NOFOLLOW: a link, to be replaced like a missing file.
    bool absent = errno == ENOENT || (link == LinkAtName::kReplace && errno == ELOOP);
    return absent ? 0 : errno;
  }
  if (::fstat(fd.Get(), &current.info) != 0)
    return errno;
  if (!S_ISREG(current.info.st_mode))
    return EISDIR;
  current.exists = true;
  return ReadAll(fd.Get(), current.content);
}

int WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t count = ::write(fd, content.data() + done, content.size() - done);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    done += static_cast<size_t>(count);
  }
  return 0;
}

// The temporary file beside the target; removed again unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(int folderFd) : folderFd_(folderFd) {}
  ~TemporaryFile() {
    if (!name_.empty())
      ::unlinkat(folderFd_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Mode 0666 lets the umask decide the bits of a new file, as for any created file.
  int Create(const std::string& targetName) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "." + targetName + "." + std::to_string(::getpid()) + "." +
                         std::to_string(serial++) + ".tmp";
      fd_.Reset(::openat(folderFd_, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      if (fd_) {
        name_ = name;
        return 0;
      }
      if (errno != EEXIST)
        return errno;
    }
    return EEXIST;
  }

  int Fd() const { return fd_.Get(); }

  int RenameTo(const std::string& targetName) {
    if (::renameat(folderFd_, name_.c_str(), folderFd_, targetName.c_str()) != 0)
      return errno;
    name_.clear();
    return 0;
  }

 private:
  int folderFd_;
  UniqueFd fd_;
  std::string name_;
};

// The owner can only be kept by a privileged writer; a failure there is not an error.
int KeepAttributes(int fd, const struct stat& original) {
  struct stat own;
  if (::fstat(fd, &own) == 0 && (own.st_uid != original.st_uid || own.st_gid != original.st_gid)) {
    (void)!::fchown(fd, original.st_uid, original.st_gid);
  }
  return ::fchmod(fd, original.st_mode & 07777) == 0 ? 0 : errno;
}

int Replace(int folderFd, const std::string& name, const CurrentFile& current,
            const std::string& content, Durability durability) {
  TemporaryFile temporary(folderFd);
  if (int error = temporary.Create(name))
    return error;
  if (int error = WriteAll(temporary.Fd(), content))
    return error;
  if (current.exists) {
    if (int error = KeepAttributes(temporary.Fd(), current.info))
      return error;
  }
  const bool synced = durability == Durability::kSynced;
  if (synced && ::fsync(temporary.Fd()) != 0)
    return errno;
  if (int error = temporary.RenameTo(name))
    return error;
  // Make the rename itself durable; the new content is complete either way.
  if (synced)
    ::fsync(folderFd);
  return 0;
}

}  // namespace

int RewriteFileAtomically(const std::string& path, const FileEdit& edit, LinkAtName link,
                          Durability durability) {
  if (path.empty())
    return ENOENT;
  std::string resolved = path;
  if (link == LinkAtName::kFollow) {
    if (int error = ResolveLink(path, resolved))
      return error;
  }
  Location location = Split(resolved);
  if (location.name.empty())
    return EISDIR;

  UniqueFd folder(::open(location.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder)
    return errno;
  LockExclusive(folder.Get());  // released when the folder is closed

  CurrentFile current;
  if (int error = ReadCurrent(folder.Get(), location.name, link, current))
    return error;
  std::optional<std::string> content = edit(current.exists ? &current.content : nullptr);
  if (!content)
    return 0;
  return Replace(folder.Get(), location.name, current, *content, durability);
}

}  // namespace platform
