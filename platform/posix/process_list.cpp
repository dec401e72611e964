/*
 * Finds a process id by executable file name by scanning the numeric entries of /proc. Each
 * process is named by its exe link, or by the first argument of its command line when the link
 * cannot be read. Only the part after the last '/' is compared with the wanted name. The first
 * match in readdir order wins; 0 means none was found or /proc could not be read.
 */
#include "platform/process_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text_encoding.h"
#include "platform/unique_fd.h"
#include "platform/unique_handle.h"

namespace platform {
namespace {

using DirPtr = UniqueHandle<DIR, closedir>;

bool IsProcessEntry(const char* name) {
  if (!*name)
    return false;
  for (const char* c = name; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c)))
      return false;
  }
  return true;
}

std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadExecutable(int processDir, std::string& path) {
  char target[4096];
  ssize_t length = readlinkat(processDir, "exe", target, sizeof(target));
  // readlinkat does not end the text with a zero byte, and a result filling the whole buffer may
  // be cut short, so both are refused.
  if (length <= 0 || static_cast<size_t>(length) == sizeof(target))
    return false;
  path.assign(target, static_cast<size_t>(length));
  // An executable replaced or removed since it started still names the process.
  constexpr std::string_view kDeleted = " (deleted)";
  // The kernel appends " (deleted)" to a removed executable: "/usr/bin/app (deleted)" becomes
  // "/usr/bin/app".
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
    path.resize(path.size() - kDeleted.size());
  }
  return true;
}

// The first element of the command line, up to its terminating zero byte.
bool ReadFirstArgument(int processDir, std::string& argument) {
  UniqueFd file(openat(processDir, "cmdline", O_RDONLY | O_CLOEXEC));
  if (!file)
    return false;
  char buffer[4096];
  ssize_t length = read(file.Get(), buffer, sizeof(buffer));
  if (length <= 0)
    return false;
  // strnlen stops at the first zero byte, or at the bytes read when the first argument runs past
  // the buffer.
  argument.assign(buffer, strnlen(buffer, static_cast<size_t>(length)));
  return !argument.empty();
}

std::string ExecutableName(int procDir, const char* pid) {
  UniqueFd processDir(openat(procDir, pid, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!processDir)
    return {};
  std::string path;
  // The command line is tried only when the exe link cannot be read; a process with neither gives
  // an empty name.
  if (ReadExecutable(processDir.Get(), path) || ReadFirstArgument(processDir.Get(), path)) {
    return FileName(path);
  }
  return {};
}

}  // namespace

pid_t FindProcessIdByName(std::wstring_view name) {
  std::string wanted = NativePath(name);
  // An empty wanted name returns 0 at once, so it can never match a process whose name comes out
  // empty.
  if (wanted.empty())
    return 0;
  DirPtr proc(opendir("/proc"));
  if (!proc)
    return 0;
  while (dirent* entry = readdir(proc.get())) {
    if (!IsProcessEntry(entry->d_name))
      continue;
    if (ExecutableName(dirfd(proc.get()), entry->d_name) == wanted) {
      return static_cast<pid_t>(std::stol(entry->d_name));
    }
  }
  return 0;
}

}  // namespace platform
