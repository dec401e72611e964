#pragma once

#include <string>

namespace Utils {

// The address as the URL download wants it: UTF-8, every byte from 33 to 126 kept, a space
// written as "+", every other byte as "%" and two upper-case hexadecimal digits.
std::wstring EscapeUrl(const std::wstring& url);

}  // namespace Utils
