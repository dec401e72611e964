// Text helpers: conversions between wide strings and byte strings of a code page, and
// trimming.
#pragma once

#include <string>
#include <string_view>

namespace Utils {

// Code page 65001 is UTF-8, 0 the system's ANSI code page (the locale's codeset).
std::wstring ToWide(std::string_view bytes, unsigned codePage);
std::string ToNarrow(std::wstring_view text, unsigned codePage);

// Removes white space from both ends.
std::wstring Trim(std::wstring_view text);
// Removes spaces, tabs and line ends from both ends of protocol text (headers, key files).
std::string_view Trim(std::string_view text);

}  // namespace Utils
