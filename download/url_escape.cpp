/*
 * Escapes an address byte by byte after converting it to UTF-8. For example, a space becomes "+",
 * the two bytes C3 A9 of é become "%C3%A9", and printable ASCII such as "/" passes through
 * unchanged.
 */
#include "download/url_escape.h"

#include "platform/text_encoding.h"

namespace Utils {

std::wstring EscapeUrl(const std::wstring& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char byte : platform::WideToUtf8(url)) {
    if (byte >= 33 && byte <= 126) {
      escaped.push_back(static_cast<char>(byte));
    } else if (byte == ' ') {
      escaped.push_back('+');
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[byte >> 4]);
      escaped.push_back(kHex[byte & 0x0F]);
    }
  }
  return platform::Utf8ToWide(escaped);
}

}  // namespace Utils
