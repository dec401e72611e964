/*
 * Loads a skin document from wide text, from bytes in one of three encodings, or from a resource
 * file: each path converts its input to a MarkupText buffer and hands it to Load, which runs
 * MarkupParser over it in place. Every failure goes through Failed, which keeps a truncated
 * message and an excerpt of the text and empties the document, so IsValid turns false.
 */
#include "skin/markup/skin_markup.h"

#include "platform/text_encoding.h"
#include "skin/archive/skin_resources.h"
#include "skin/markup/markup_parser.h"
#include "skin/markup/skin_markup_node.h"
#include "utils/text.h"

namespace SkinUI {
namespace {

constexpr unsigned kAnsiCodePage = 0;

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

CSkinMarkup::CSkinMarkup(bool preserveWhitespace) : preserveWhitespace_(preserveWhitespace) {}

bool CSkinMarkup::LoadFromString(std::wstring_view text) {
  return Load(MarkupTextFromWide(text));
}

bool CSkinMarkup::LoadFromMemory(const void* bytes, std::size_t length, MarkupEncoding encoding) {
  // A null pointer reads as zero bytes, whatever `length` says.
  std::string_view data(static_cast<const char*>(bytes), bytes ? length : 0);
  switch (encoding) {
    case MarkupEncoding::Utf8:
      // The three-byte mark is removed only when the data holds at least three bytes.
      if (data.size() > 2 && StartsWith(data, "\xEF\xBB\xBF"))
        data.remove_prefix(3);
      return Load(MarkupTextFromUtf8(data));
    case MarkupEncoding::Utf16:
      // Only the first two bytes decide the byte order; data with neither mark is refused.
      if (StartsWith(data, "\xFF\xFE"))
        return Load(MarkupTextFromUtf16(data.substr(2), false));
      if (StartsWith(data, "\xFE\xFF"))
        return Load(MarkupTextFromUtf16(data.substr(2), true));
      Reset();
      return Failed(L"Expected UTF-16 byte order mark");
    case MarkupEncoding::Ansi:
      return Load(MarkupTextFromWide(Utils::ToWide(data, kAnsiCodePage)));
  }
  // Reached only for a value outside the three enumerators.
  Reset();
  return Failed(L"Unknown text encoding");
}

bool CSkinMarkup::LoadFromFile(std::wstring_view name, MarkupEncoding encoding) {
  std::string bytes;
  std::string error;
  if (!ReadResourceFile(name, bytes, error)) {
    Reset();
    return Failed(platform::Utf8ToWide(error));
  }
  return LoadFromMemory(bytes.data(), bytes.size(), encoding);
}

CSkinMarkupNode CSkinMarkup::GetRoot() const {
  return CSkinMarkupNode(this, IsValid() ? 1 : 0);
}

void CSkinMarkup::Reset() {
  text_ = {};
  elements_.clear();
  errorMessage_.clear();
  errorLocation_.clear();
}

bool CSkinMarkup::Load(MarkupText text) {
  Reset();
  text_ = std::move(text);
  elements_.reserve(500);
  elements_.emplace_back();  // record 0 stands for "no element"
  // Record 0 must exist before parsing so that index 0 can mean no element; the parser appends
  // from index 1, which GetRoot uses as the first top-level element.
  MarkupParser parser(text_.chars.get(), elements_, preserveWhitespace_, kMaxDepth);
  if (parser.Parse())
    return true;
  // Past the failing position the text is still as it was given.
  const wchar_t* at = TextAt(parser.ErrorOffset());
  // An error 10 characters before the end of the text gives a 10-character location; a longer
  // remainder is cut at 49.
  std::size_t length = 0;
  while (length < kMaxErrorLocation && at[length] != L'\0')
    ++length;
  return Failed(parser.ErrorMessage(), std::wstring_view(at, length));
}

bool CSkinMarkup::Failed(std::wstring_view message, std::wstring_view location) {
  errorMessage_ = message.substr(0, kMaxErrorMessage);
  // The location points into text_, so it must be copied here before text_ is released on the next
  // line.
  errorLocation_ = location;
  text_ = {};
  elements_.clear();
  return false;
}

}  // namespace SkinUI
