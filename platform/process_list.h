// Lookup of running processes by the file name of their executable.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// The id of a running process whose executable file name (without folder) equals `name`
// exactly, case-sensitively; 0 when there is none. The name is that of the executable the
// kernel reports, or, when that cannot be read (another user's process), of the first
// element of its command line.
pid_t FindProcessIdByName(std::wstring_view name);

}  // namespace platform
