/*
 * Maps NT version numbers to the short names the download route uses, and names Linux by its
 * os-release version.
 */
#include "app/os_version.h"

#include "platform/os_info.h"

std::wstring WindowsVersionName(uint32_t major, uint32_t minor, uint32_t build, bool serverR2) {
  // The build appears only in the fallback: 11.0 with build 70000 becomes "11.0.4464".
  build &= 0xFFFF;
  if (major <= 4)
    return L"XP-";
  if (major == 5) {
    if (minor == 0)
      return L"2K";
    if (minor == 1)
      return L"XP";
    if (minor == 2)
      return serverR2 ? L"Server 2003 R2" : L"Server 2003";
    return L"XP+";
  }
  if (major == 6) {
    static const wchar_t* const kNames[] = {L"Vista", L"7", L"8", L"8.1"};
    return minor < 4 ? kNames[minor] : L"8.1+";
  }
  if (major == 10)
    return minor == 0 ? L"10" : L"10+";
  return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build);
}

OsVersionName GetOsVersionName() {
  return {L"Linux", platform::OsReleaseVersion()};
}
