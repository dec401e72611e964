// A mutex shared by every process of the user, known by name. It is an exclusive lock on
// "<runtime dir>/<name>.lock"; the kernel drops it when the holding process ends, however
// it ends.
#pragma once

#include <memory>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

class NamedMutex {
 public:
  // The mutex owned by the caller, or null when another process holds it or it cannot be
  // created.
  static std::unique_ptr<NamedMutex> Create(const std::wstring& name);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  explicit NamedMutex(UniqueFd lock) : lock_(std::move(lock)) {}
  UniqueFd lock_;
};

// $XDG_RUNTIME_DIR, else a private folder /tmp/quorvane-<uid>; "" when neither is usable.
std::wstring UserRuntimeFolder();

}  // namespace platform
