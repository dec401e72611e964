// The guard that lets only one installer run per user session.
#pragma once

#include <memory>
#include <string>

#include "platform/named_mutex.h"

class InstanceMutex {
 public:
  static constexpr wchar_t kPrefix[] = L"B9B636BE15B2EE73_";

  explicit InstanceMutex(std::wstring name) : name_(std::move(name)) {}

  // Takes the mutex "B9B636BE15B2EE73_<name>" unless this object already holds it.
  void Create();
  // False after Create when another installer holds the mutex.
  bool IsHeld() const { return handle_ != nullptr; }
  void Release() { handle_.reset(); }

 private:
  std::wstring name_;
  std::unique_ptr<platform::NamedMutex> handle_;
};
