// A mutex shared by every process of the user, known by name. It is an exclusive lock on
// "<runtime dir>/<name>.lock"; the kernel drops it when the holding process ends, however
// it ends. The lock file stays behind for the next run.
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

// The folder of the user's locks, the first of these that is usable:
// - $XDG_RUNTIME_DIR, when it is a real folder of ours that nobody else can change (after su
//   it still names the first user's folder);
// - /tmp/quorvane-<uid>, created private (0700) or accepted when it is our own real folder;
// - ${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-<uid>, created the same way, when another
//   account took the name in /tmp first: nobody else can take this one, so the user's
//   installers still exclude each other;
// - as a last resort a fresh /tmp/quorvane-<uid>.XXXXXX, made once per process and left
//   behind at exit like the others (it is private, and /tmp is cleaned by the system).
// "" only when not even that can be created.
std::wstring UserRuntimeFolder();

}  // namespace platform
