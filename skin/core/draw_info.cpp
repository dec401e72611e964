/*
 * Reads a skin image string into a TDrawInfo. Set stores a new string and resets every other
 * field, and Parse runs ParseImageString only once after each Set, using the parsed flag.
 * ParseImageString walks the key='value' pairs and hands each one to ApplyPair, which clamps
 * rectangles and drops unknown keys.
 */
#include "skin/core/draw_info.h"

#include <algorithm>

#include "skin/core/attribute_values.h"
#include "skin/core/coordinate_limits.h"

namespace SkinUI {
namespace {

// Control characters and space count as blanks. NUL does not, so a NUL stays inside a key.
bool IsBlank(wchar_t c) {
  return c > 0 && c <= L' ';
}

// Fade is clamped before it is narrowed: '300' gives 255, where a bare cast to uint8_t would give
// 44.
void ApplyPair(std::wstring_view key, std::wstring_view value, TDrawInfo& info) {
  if (key == L"file" || key == L"res")
    info.file = value;
  else if (key == L"restype")
    info.resType = value;
  else if (key == L"color")
    info.color = ParseColor(value);
  else if (key == L"dest")
    info.dest = ClampRect(ParseRect(value));
  else if (key == L"source")
    info.source = ClampRect(ParseRect(value));
  else if (key == L"corner" || key == L"scale9")
    info.corner = ClampRect(ParseRect(value));
  else if (key == L"mask")
    info.mask = ParseColor(value);
  else if (key == L"fade")
    info.fade = static_cast<uint8_t>(std::clamp(ParseInt(value, 255), 0, 255));
  else if (key == L"hole")
    info.hole = ParseBool(value);
  else if (key == L"xtiled")
    info.xtiled = ParseBool(value);
  else if (key == L"ytiled")
    info.ytiled = ParseBool(value);
  // "hsl" and anything else: ignored.
}

}  // namespace

// Resetting also clears parsed and image, so a changed string is parsed and resolved again.
void TDrawInfo::Set(std::wstring_view imageString) {
  *this = TDrawInfo();
  text = imageString;
}

void TDrawInfo::Parse() {
  if (parsed)
    return;
  ParseImageString(text, *this);
  parsed = true;
}

void ParseImageString(std::wstring_view text, TDrawInfo& info) {
  if (text.find(L'=') == std::wstring_view::npos) {
    info.file = text;
    return;
  }
  size_t pos = 0;
  const size_t end = text.size();
  auto skipBlanks = [&] {
    while (pos < end && IsBlank(text[pos]))
      ++pos;
  };
  while (true) {
    skipBlanks();
    size_t keyStart = pos;
    while (pos < end && text[pos] != L'=' && !IsBlank(text[pos]))
      ++pos;
    std::wstring_view key = text.substr(keyStart, pos - keyStart);
    skipBlanks();
    // A key without '=', or a value without an opening quote, ends the list; pairs read before it
    // stay applied.
    if (pos >= end || text[pos] != L'=')
      return;
    ++pos;
    skipBlanks();
    if (pos >= end || text[pos] != L'\'')
      return;
    size_t valueStart = ++pos;
    while (pos < end && text[pos] != L'\'')
      ++pos;
    if (pos >= end)
      return;  // an unterminated value is dropped
    ApplyPair(key, text.substr(valueStart, pos - valueStart), info);
    ++pos;
    // After a closing quote only a space lets the list go on; a comma or a tab ends it. Extra
    // blanks are skipped at the next key.
    if (pos >= end || text[pos] != L' ')
      return;
    ++pos;
  }
}

}  // namespace SkinUI
