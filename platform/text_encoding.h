// Conversions between wide strings (UTF-32 on Linux) and byte strings.
//
// Code page 65001 is UTF-8; code page 0 is the codeset of the process locale (an ASCII
// "C" locale counts as UTF-8, its superset); any other number N is the codeset "CP<N>".
// Undecodable input never fails a conversion: it becomes U+FFFD (or '?' when encoding).
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned kCodePageAnsi = 0;
inline constexpr unsigned kCodePageUtf8 = 65001;

std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);

// Any code page; "" when the code page is unknown to the system.
std::wstring BytesToWide(std::string_view bytes, unsigned codePage);
std::string WideToBytes(std::wstring_view text, unsigned codePage);

// File names on Linux are bytes; the installer keeps paths as wide strings and hands
// them to the system as UTF-8.
inline std::string NativePath(std::wstring_view path) {
  return WideToUtf8(path);
}
inline std::wstring FromNativePath(std::string_view path) {
  return Utf8ToWide(path);
}

}  // namespace platform
