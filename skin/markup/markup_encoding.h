// Turns the bytes of a skin document into the wide text the parser reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace SkinUI {

// A wide text with one NUL after its last character, so a parser may look one character
// ahead of any character that is not NUL.
struct MarkupText {
  std::unique_ptr<wchar_t[]> chars;
  std::size_t length = 0;
};

MarkupText MarkupTextFromWide(std::wstring_view text);
// Invalid sequences become U+FFFD, as platform::Utf8ToWide decodes them.
MarkupText MarkupTextFromUtf8(std::string_view bytes);
// `bytes` without its byte-order mark; surrogate pairs are joined, a lone surrogate or an
// odd last byte becomes U+FFFD.
MarkupText MarkupTextFromUtf16(std::string_view bytes, bool bigEndian);

}  // namespace SkinUI
