/*
 * Formats a fresh random GUID as 32 hexadecimal digits with no separators.
 */
#include "utils/guid.h"

#include <cwchar>

#include "platform/guid.h"

namespace Utils {

std::wstring NewGuidString() {
  platform::Guid g = platform::NewRandomGuid();
  wchar_t text[33];
  // 33 wide characters hold the 32 digits plus the terminating NUL.
  std::swprintf(text, 33, L"%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", g.data1, g.data2,
                g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                g.data4[6], g.data4[7]);
  return text;
}

}  // namespace Utils
