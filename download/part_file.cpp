#include "download/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace {

constexpr int kNoLinks = O_NOFOLLOW | O_CLOEXEC;

// Opens an existing part of ours; an invalid descriptor with errno set otherwise (EPERM
// for a name that is there but is not ours to use).
platform::UniqueFd OpenOwn(const std::string& path, int flags, int64_t& size) {
  // O_NONBLOCK: a FIFO planted at the name must not hold the download up.
  platform::UniqueFd fd(::open(path.c_str(), flags | kNoLinks | O_NONBLOCK));
  if (!fd)
    return fd;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0)
    return {};
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
    errno = EPERM;
    return {};
  }
  if (::fcntl(fd.Get(), F_SETFL, flags) != 0)
    return {};
  size = static_cast<int64_t>(info.st_size);
  return fd;
}

}  // namespace

PartFile PartFile::OpenForAppend(const std::string& path, bool keep) {
  PartFile part;
  const int flags = O_WRONLY | O_APPEND;
  platform::UniqueFd fd;
  if (keep)
    fd = OpenOwn(path, flags, part.size_);
  if (!fd) {
    part.size_ = 0;
    // Whatever is at the name (a link, a file of someone else, an older part) goes: unlink
    // removes a link itself, never its target.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      part.error_ = errno;
      return part;
    }
    fd.Reset(::open(path.c_str(), flags | kNoLinks | O_CREAT | O_EXCL, 0600));
  }
  if (!fd) {
    part.error_ = errno;
    return part;
  }
  part.stream_.reset(::fdopen(fd.Get(), "ab"));
  if (!part.stream_) {
    part.error_ = errno;
    return part;
  }
  fd.Release();  // the FILE owns it now
  return part;
}

PartFile PartFile::OpenForReading(const std::string& path) {
  PartFile part;
  platform::UniqueFd fd = OpenOwn(path, O_RDONLY, part.size_);
  if (fd)
    part.stream_.reset(::fdopen(fd.Get(), "rb"));
  if (!part.stream_) {
    part.error_ = errno;
    return part;
  }
  fd.Release();
  return part;
}
