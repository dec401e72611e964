// A mutex shared by every process of the user, known by name. It is an exclusive lock on
// "<runtime dir>/<name>.lock" (UserRuntimeFolder); the kernel drops it when the holding process
// ends, however it ends. The lock file stays behind for the next run.
#pragma once

#include <memory>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

class NamedMutex {
 public:
  // The mutex owned by the caller, or null when another process holds it or it cannot be
  // created. Whatever else sits at the lock file's name in our own runtime folder (a file
  // of another account, say root's from an earlier run, or a link) is replaced by a lock
  // file of ours, so a leftover cannot keep every later run out.
  static std::unique_ptr<NamedMutex> Create(const std::wstring& name);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  explicit NamedMutex(UniqueFd lock) : lock_(std::move(lock)) {}
  UniqueFd lock_;
};

}  // namespace platform
