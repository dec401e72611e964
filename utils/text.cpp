/*
 * Converts between wide text and code-page bytes through the platform encoder, and trims white
 * space from both ends of wide and byte strings.
 */
#include "utils/text.h"

#include <cwctype>

#include "platform/text_encoding.h"

namespace Utils {

std::wstring ToWide(std::string_view bytes, unsigned codePage) {
  // The conversion stops at the first NUL, as it does over a C string.
  return platform::BytesToWide(bytes.substr(0, bytes.find('\0')), codePage);
}

std::string ToNarrow(std::wstring_view text, unsigned codePage) {
  // Like ToWide, this cuts at the first NUL. When there is none, find gives npos and the whole
  // text is kept.
  return platform::WideToBytes(text.substr(0, text.find(L'\0')), codePage);
}

std::wstring Trim(std::wstring_view text) {
  auto isSpace = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin]))
    ++begin;
  while (end > begin && isSpace(text[end - 1]))
    --end;
  // Empty or all-space text leaves begin equal to end, giving an empty string.
  return std::wstring(text.substr(begin, end - begin));
}

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  // The result views the caller's storage, so it is valid only as long as that text.
  return text;
}

}  // namespace Utils
