#include "skin/markup/markup_parser.h"

#include <array>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace SkinUI {
namespace {

bool IsWhitespace(wchar_t c) {
  // Every code from 1 to 32; NUL is the end of the text.
  return static_cast<unsigned>(c) - 1u < 32u;
}

constexpr auto kAsciiNameChars = [] {
  std::array<bool, 128> table{};
  for (int c = 0; c < 128; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == ':';
  }
  return table;
}();

bool IsNameChar(wchar_t c) {
  if (c >= 0 && c < 0x80)
    return kAsciiNameChars[static_cast<std::size_t>(c)];
  return c > 0 && c <= 0x10FFFF && std::iswalpha(static_cast<wint_t>(c));
}

struct Entity {
  std::wstring_view name;  // after the ampersand, with the semicolon
  wchar_t character;
};

constexpr Entity kEntities[] = {
    {L"amp;", L'&'}, {L"lt;", L'<'}, {L"gt;", L'>'}, {L"quot;", L'"'}, {L"apos;", L'\''},
};

// The entity whose name starts at `at`, or null. Stops at the first differing character,
// so it never reads past the text's terminating NUL.
const Entity* MatchEntity(const wchar_t* at) {
  for (const Entity& entity : kEntities) {
    std::size_t i = 0;
    while (i < entity.name.size() && at[i] == entity.name[i])
      ++i;
    if (i == entity.name.size())
      return &entity;
  }
  return nullptr;
}

}  // namespace

MarkupParser::MarkupParser(wchar_t* text, std::vector<MarkupElement>& elements,
                           bool preserveWhitespace, int maxDepth)
    : text_(text),
      at_(text),
      elements_(elements),
      preserveWhitespace_(preserveWhitespace),
      maxDepth_(maxDepth) {}

bool MarkupParser::Parse() {
  if (!ParseLevel(0, 0))
    return false;
  if (*at_ != L'\0')  // a closing tag at the top level
    return Fail(L"Unmatched closing tag");
  return true;
}

// The elements of one level, up to the "</" that closes their parent (left unread) or, at
// the top level, up to the end of the text.
bool MarkupParser::ParseLevel(std::size_t parent, int depth) {
  std::size_t previous = 0;
  for (;;) {
    SkipWhitespace();
    if (*at_ == L'\0')
      return parent == 0 ? true : Fail(L"Expected end-tag start");
    if (*at_ != L'<')
      return Fail(L"Expected start tag");
    if (at_[1] == L'/')
      return true;
    if (at_[1] == L'!') {
      at_ += 2;
      SkipPast(L'-', L'>');
    } else if (at_[1] == L'?') {
      at_ += 2;
      SkipPast(L'?', L'>');
    } else if (!ParseElement(parent, previous, depth + 1)) {
      return false;
    }
  }
}

bool MarkupParser::ParseElement(std::size_t parent, std::size_t& previous, int depth) {
  if (depth > maxDepth_)
    return Fail(L"Elements nested too deeply");
  ++at_;  // '<'
  std::size_t index = AddElement(parent, previous);
  previous = index;
  wchar_t* name = at_;
  SkipName();
  wchar_t* nameEnd = at_;
  if (nameEnd == name)
    return Fail(L"Error parsing element name");
  // Any attribute is preceded by whitespace, so their packed copies start after the name's
  // terminator.
  if (!ParseAttributes(index, nameEnd + 1))
    return false;
  SkipWhitespace();
  if (at_[0] == L'/' && at_[1] == L'>') {
    *nameEnd = L'\0';
    *at_ = L'\0';
    elements_[index].data = Offset(at_);
    at_ += 2;
    return true;
  }
  if (*at_ != L'>')
    return Fail(L"Expected start-tag closing");
  *nameEnd = L'\0';
  ++at_;
  return ParseContent(index, name, static_cast<std::size_t>(nameEnd - name), depth);
}

bool MarkupParser::ParseAttributes(std::size_t element, wchar_t* areaBegin) {
  wchar_t* out = areaBegin;
  for (;;) {
    SkipWhitespace();
    if (*at_ == L'/' || *at_ == L'>')
      break;
    wchar_t* name = at_;
    SkipName();
    auto nameLength = static_cast<std::size_t>(at_ - name);
    SkipWhitespace();
    if (nameLength == 0 || *at_ != L'=')
      return Fail(L"Error while parsing attributes");
    ++at_;
    SkipWhitespace();
    if (*at_ != L'"')
      return Fail(L"Expected attribute value");
    ++at_;
    // Pack name\0value\0; the copy always trails the reading position.
    std::wmemmove(out, name, nameLength);
    out += nameLength;
    *out++ = L'\0';
    out = Decode(out, L'"', false);
    if (*at_ != L'"')
      return Fail(L"Error while parsing attribute string");
    ++at_;
    *out++ = L'\0';
  }
  if (out != areaBegin) {
    elements_[element].attributesBegin = Offset(areaBegin);
    elements_[element].attributesEnd = Offset(out);
  }
  return true;
}

// The text content, the children and the closing tag of an element whose start tag has
// been read.
bool MarkupParser::ParseContent(std::size_t element, const wchar_t* name, std::size_t nameLength,
                                int depth) {
  elements_[element].data = Offset(at_);
  wchar_t* dataEnd = Decode(at_, L'<', !preserveWhitespace_);
  if (*at_ != L'<')
    return Fail(L"Expected end-tag start");
  if (at_[1] != L'/' && !ParseLevel(element, depth))
    return false;
  // Terminated only now: when nothing was decoded away, the terminator replaces the '<'
  // that the children's level had to read first.
  *dataEnd = L'\0';
  at_ += 2;  // "</"
  wchar_t* closingName = at_;
  std::size_t matched = 0;
  while (matched < nameLength && at_[matched] == name[matched])
    ++matched;
  at_ += matched;
  SkipWhitespace();
  if (matched < nameLength || *at_ != L'>') {
    at_ = closingName;
    return Fail(L"Unmatched closing tag");
  }
  ++at_;
  return true;
}

std::size_t MarkupParser::AddElement(std::size_t parent, std::size_t previous) {
  if (elements_.size() == elements_.capacity())
    elements_.reserve(elements_.capacity() + elements_.capacity() / 2 + 500);
  std::size_t index = elements_.size();
  MarkupElement& element = elements_.emplace_back();
  element.start = Offset(at_);
  element.parent = parent;
  if (previous != 0)
    elements_[previous].next = index;
  else if (parent != 0)
    elements_[parent].child = index;
  return index;
}

// Both scan with a local pointer, which the compiler keeps in a register.
void MarkupParser::SkipWhitespace() {
  const wchar_t* at = at_;
  while (IsWhitespace(*at))
    ++at;
  at_ += at - at_;
}

void MarkupParser::SkipName() {
  const wchar_t* at = at_;
  while (IsNameChar(*at))
    ++at;
  at_ += at - at_;
}

// Moves past the next `first` `second` pair, or to the end of the text when there is none.
void MarkupParser::SkipPast(wchar_t first, wchar_t second) {
  for (; *at_ != L'\0'; ++at_) {
    if (at_[0] == first && at_[1] == second) {
      at_ += 2;
      return;
    }
  }
}

wchar_t* MarkupParser::Decode(wchar_t* out, wchar_t end, bool collapseSpaces) {
  for (;;) {
    // The run up to the next character that needs a look is copied whole; the library's
    // wide searches are vectorised, and these runs are most of a skin.
    wchar_t* stop = std::wcschr(at_, end);
    if (!stop)
      stop = at_ + std::wcslen(at_);
    if (wchar_t* ampersand = std::wmemchr(at_, L'&', static_cast<std::size_t>(stop - at_)))
      stop = ampersand;
    if (collapseSpaces) {
      if (wchar_t* space = std::wmemchr(at_, L' ', static_cast<std::size_t>(stop - at_)))
        stop = space;
    }
    auto run = static_cast<std::size_t>(stop - at_);
    if (out != at_)
      std::wmemmove(out, at_, run);
    out += run;
    at_ = stop;
    wchar_t c = *at_;
    if (c == L'\0' || c == end)
      return out;
    ++at_;
    if (c == L'&') {
      if (const Entity* entity = MatchEntity(at_)) {
        *out++ = entity->character;
        at_ += entity->name.size();
        continue;
      }
    }
    *out++ = c;
    if (c == L' ')  // only stops here when collapsing
      SkipWhitespace();
  }
}

bool MarkupParser::Fail(const wchar_t* message) {
  errorMessage_ = message;
  errorOffset_ = Offset(at_);
  return false;
}

}  // namespace SkinUI
