#pragma once

#include <string>

namespace Utils {

// 32 hexadecimal characters of a fresh GUID, without braces or dashes. The third group
// is written in lower case, every other group in upper case.
std::wstring NewGuidString();

}  // namespace Utils
