// Where the running executable lives.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable; "" when the system cannot tell.
std::wstring ModuleFilePath();

}  // namespace platform
