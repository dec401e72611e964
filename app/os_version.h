// The name of the operating system the installer runs on, as the download route needs it.
#pragma once

#include <cstdint>
#include <string>

struct OsVersionName {
  std::wstring family;   // "Windows" or "Linux"
  std::wstring version;  // "7", "10", "XP", ... on Windows; the distribution's version on Linux
};

// The Windows version name for the NT version numbers; only the low 16 bits of `build`
// count. `serverR2` is the SM_SERVERR2 answer, read only for version 5.2.
std::wstring WindowsVersionName(uint32_t major, uint32_t minor, uint32_t build, bool serverR2);

// The system this process runs on: "Linux" and the os-release version.
OsVersionName GetOsVersionName();
