// Identity of the running process.
#pragma once

namespace platform {

// The kernel's id of this process.
int CurrentProcessId();

}  // namespace platform
