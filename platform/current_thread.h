// Identity of the calling thread, as debuggers and system tools show it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The kernel's id of the calling thread (the tid shown under /proc/<pid>/task).
int CurrentThreadId();

// The bytes the kernel keeps of a thread name: `name` in UTF-8, cut to at most 15 bytes
// without splitting a character.
std::string ThreadNameBytes(std::wstring_view name);

// Names the calling thread with ThreadNameBytes(name); false when the system refused.
bool SetCurrentThreadName(std::wstring_view name);

}  // namespace platform
