// What the installer reports about the operating system.
#pragma once

#include <string>

namespace platform {

// The family name that stands where the desktop system would say "Windows".
inline std::wstring OsFamilyName() {
  return L"Linux";
}

// VERSION_ID of /etc/os-release (or /usr/lib/os-release when the first is missing), else
// its ID; "" when neither can be read.
std::wstring OsReleaseVersion();

// The same, read from the given os-release file.
std::wstring OsReleaseVersion(const std::string& osReleaseFile);

// Whether this build uses 64-bit pointers.
constexpr bool Is64BitBuild() {
  return sizeof(void*) == 8;
}

}  // namespace platform
