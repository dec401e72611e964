/*
 * Keeps a small per-user file, named after an instance and placed in the user runtime folder, that
 * holds one native window number as decimal text followed by a newline. Recording replaces the
 * file atomically without syncing it to disk, and forgetting unlinks it. Reading accepts the file
 * only when it is a regular file owned by the effective user, not a link, at most 32 bytes long,
 * and holding a nonzero number. Without a runtime folder all three do nothing.
 */
#include "platform/instance_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/text_encoding.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// A record holds a number; anything longer is not one of ours.
constexpr size_t kLongestRecord = 32;

std::string RecordPath(const std::wstring& name) {
  const std::wstring folder = UserRuntimeFolder();
  // Without a runtime folder the path is empty, and every caller treats that as failure.
  if (folder.empty())
    return std::string();
  return NativePath(folder + L"/" + name + L".window");
}

}  // namespace

bool RecordInstanceWindow(const std::wstring& name, uint64_t nativeWindow) {
  const std::string path = RecordPath(name);
  if (path.empty())
    return false;
  const std::string content = std::to_string(nativeWindow) + "\n";
  return RewriteFileAtomically(
             path, [&](const std::string*) { return std::optional<std::string>(content); },
             LinkAtName::kReplace, Durability::kUnsynced) == 0;
}

std::optional<uint64_t> RecordedInstanceWindow(const std::wstring& name) {
  const std::string path = RecordPath(name);
  if (path.empty())
    return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link at the path, and O_NONBLOCK keeps the open from waiting on
  // a FIFO. The fstat checks then reject anything but a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid() || info.st_size > static_cast<off_t>(kLongestRecord))
    return std::nullopt;
  // The buffer is zero-filled and one byte longer than any read, so it always ends in a zero.
  char buffer[kLongestRecord + 1] = {};
  const ssize_t length = ::read(fd.Get(), buffer, kLongestRecord);
  if (length <= 0)
    return std::nullopt;
  uint64_t window = 0;
  const char* end = buffer + length;
  const auto [at, error] = std::from_chars(buffer, end, window);
  // Example: "123\n" and "123" give 123, while "123x", "x" and "0" are refused.
  if (error != std::errc() || at == buffer || (at != end && *at != '\n') || window == 0)
    return std::nullopt;
  return window;
}

void ForgetInstanceWindow(const std::wstring& name) {
  const std::string path = RecordPath(name);
  if (!path.empty())
    ::unlink(path.c_str());
}

}  // namespace platform
