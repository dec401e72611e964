// Loading a shared object that the program carries in memory (an embedded resource), so that
// the program stays one file.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace platform {

// dlopen's handle for the object in `image` (RTLD_NOW | RTLD_LOCAL), or null with `error`
// set. The bytes go to an anonymous memory file; where the system has none, or /proc is not
// there to open it by, to a file in a fresh private folder that is removed once loaded, so no
// other account can swap the code in between. The object stays loaded for the process's
// life.
void* LoadLibraryFromMemory(std::span<const std::byte> image, const char* name, std::string& error);

}  // namespace platform
