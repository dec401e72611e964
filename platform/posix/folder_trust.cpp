#include "platform/folder_trust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/account_lookup.h"
#include "platform/text_encoding.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

// As many links as the system itself follows while resolving one path.
constexpr int kMaxLinks = 40;

std::optional<std::string> UserNameOf(uid_t uid) {
  std::optional<std::string> name;
  WithGrowingBuffer([&](std::vector<char>& buffer) {
    passwd entry{};
    passwd* found = nullptr;
    int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found)
      name = found->pw_name;
    return error;
  });
  return name;
}

// A user private group (Debian's usual setup with umask 002): named after its owner, and
// its entry lists nobody else, so group write gives no one else access.
bool IsPrivateGroupOf(gid_t gid, uid_t owner) {
  std::optional<std::string> ownerName = UserNameOf(owner);
  if (!ownerName)
    return false;
  bool isPrivate = false;
  WithGrowingBuffer([&](std::vector<char>& buffer) {
    group entry{};
    group* found = nullptr;
    int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found && *ownerName == found->gr_name) {
      isPrivate = true;
      for (char** member = found->gr_mem; member && *member; ++member)
        isPrivate = isPrivate && *ownerName == *member;
    }
    return error;
  });
  return isPrivate;
}

// With an access ACL the group bits are the ACL's mask: a named user or group may write.
// Anything but a clear "no ACL here" counts as one.
bool HasAccessAcl(int fd) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0)
    return true;
  return errno != ENODATA && errno != ENOTSUP;
}

bool IsTrustedOwner(uid_t uid) {
  return uid == 0 || uid == ::geteuid();
}

bool OthersMayWrite(int fd, const struct stat& info) {
  if (info.st_mode & S_IWOTH)
    return true;
  if (!(info.st_mode & S_IWGRP))
    return false;
  return !IsPrivateGroupOf(info.st_gid, info.st_uid) || HasAccessAcl(fd);
}

// The names between the separators, without empty and "." ones.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".")
      names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

enum class FinalFolder { kPrivate, kMayBeSticky };

// Walks a path from "/" one component at a time, resolving links itself, so every folder
// and link that decides where the path leads is examined.
class PathWalk {
 public:
  explicit PathWalk(FinalFolder final) : final_(final) {}

  bool IsSafe(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != path.npos)
      return false;
    if (!Enter(UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))))
      return false;
    rest_ = Components(path);
    while (!rest_.empty()) {
      std::string name = std::move(rest_.front());
      rest_.pop_front();
      switch (Take(name)) {
        case Step::kNext:
          continue;
        case Step::kMissing:
          return RestCanBeCreated();
        case Step::kUnsafe:
          return false;
      }
    }
    return final_ == FinalFolder::kMayBeSticky || !folders_.back().openToOthers;
  }

 private:
  enum class Step { kNext, kMissing, kUnsafe };

  struct Folder {
    UniqueFd fd;
    bool openToOthers = false;  // sticky, but others may add to it
  };

  Step Take(const std::string& name) {
    if (name == "..") {
      if (folders_.size() > 1)
        folders_.pop_back();
      return Step::kNext;
    }
    UniqueFd entry(
        ::openat(folders_.back().fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry)
      return errno == ENOENT ? Step::kMissing : Step::kUnsafe;
    struct stat info;
    if (::fstat(entry.Get(), &info) != 0 || !IsTrustedOwner(info.st_uid))
      return Step::kUnsafe;
    if (S_ISLNK(info.st_mode))
      return FollowLink(entry.Get()) ? Step::kNext : Step::kUnsafe;
    if (S_ISDIR(info.st_mode))
      return Enter(std::move(entry)) ? Step::kNext : Step::kUnsafe;
    return Step::kUnsafe;
  }

  // Examines a folder and makes it the current one.
  bool Enter(UniqueFd fd) {
    struct stat info;
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        !IsTrustedOwner(info.st_uid)) {
      return false;
    }
    bool openToOthers = OthersMayWrite(fd.Get(), info);
    if (openToOthers && !(info.st_mode & S_ISVTX))
      return false;
    folders_.push_back({std::move(fd), openToOthers});
    return true;
  }

  // Puts the link's target in front of what is left of the path.
  bool FollowLink(int link) {
    if (++links_ > kMaxLinks)
      return false;
    std::vector<char> target(4096);
    ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size())
      return false;
    std::string_view text(target.data(), static_cast<size_t>(length));
    if (text.front() == '/')
      folders_.resize(1);
    std::deque<std::string> names = Components(text);
    rest_.insert(rest_.begin(), names.begin(), names.end());
    return true;
  }

  // Missing folders are created by the installer below the last existing one; ".." there
  // would lead back into folders nobody examined.
  bool RestCanBeCreated() const {
    return std::find(rest_.begin(), rest_.end(), "..") == rest_.end();
  }

  FinalFolder final_;
  std::vector<Folder> folders_;  // from "/" down to the current folder
  std::deque<std::string> rest_;
  int links_ = 0;
};

}  // namespace

bool IsFolderSafeFromOtherUsers(std::wstring_view folder) {
  return PathWalk(FinalFolder::kPrivate).IsSafe(NativePath(folder));
}

bool IsFolderSafeToCreateIn(std::wstring_view folder) {
  return PathWalk(FinalFolder::kMayBeSticky).IsSafe(NativePath(folder));
}

bool CreateFolderSafeFromOtherUsers(std::wstring_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::mkdir(NativePath(path).c_str(), 0755) == 0;
}

}  // namespace platform
