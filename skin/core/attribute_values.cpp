/*
 * Parses skin attribute text with small readers that advance a position within a string_view.
 * ReadInt and ReadFraction each read one number, ReadInts and ParseFractions chain them over
 * single separator characters, and the public functions wrap them with fallbacks. Malformed text
 * yields 0, the fallback or false rather than an error.
 */
#include "skin/core/attribute_values.h"

#include <climits>
#include <cwctype>

namespace SkinUI {
namespace {

bool IsSpace(wchar_t c) {
  // Space plus the control characters tab through carriage return.
  return c == L' ' || (c >= L'\t' && c <= L'\r');
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9')
    return c - L'0';
  if (c >= L'a' && c <= L'f')
    return c - L'a' + 10;
  if (c >= L'A' && c <= L'F')
    return c - L'A' + 10;
  return -1;
}

// Reads a decimal integer at `pos` (optional whitespace and sign), saturating at the int
// range; `pos` moves past what was read. False when there are no digits.
bool ReadInt(std::wstring_view text, size_t& pos, int& value) {
  size_t p = pos;
  while (p < text.size() && IsSpace(text[p]))
    ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == L'-' || text[p] == L'+'))
    negative = text[p++] == L'-';
  long long magnitude = 0;
  size_t digits = 0;
  for (; p < text.size() && text[p] >= L'0' && text[p] <= L'9'; ++p, ++digits) {
    // Past INT_MAX + 1 further digits are counted but not added, so the long long cannot overflow;
    // "99999999999" ends as INT_MAX, and "-2147483648" is exactly INT_MIN.
    if (magnitude <= static_cast<long long>(INT_MAX) + 1)
      magnitude = magnitude * 10 + (text[p] - L'0');
  }
  // A lone sign or empty text leaves both `pos` and `value` untouched.
  if (digits == 0)
    return false;
  pos = p;
  long long v = negative ? -magnitude : magnitude;
  value = static_cast<int>(v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v));
  return true;
}

// Reads up to `count` integers, each after one separator character.
template <size_t N>
void ReadInts(std::wstring_view text, std::array<int, N>& values) {
  size_t pos = 0;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) {
      if (pos >= text.size())
        return;
      // Example "1,2,3,4" gives four numbers; "1" or "1,x" stops after the first, and the array
      // keeps its zeros for the rest.
      ++pos;  // the separator, whatever it is
    }
    if (!ReadInt(text, pos, values[i]))
      return;
  }
}

// A decimal fraction such as "0.5" or "-1e-2"; false without any digit.
bool ReadFraction(std::wstring_view text, size_t& pos, double& value) {
  size_t p = pos;
  while (p < text.size() && IsSpace(text[p]))
    ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == L'-' || text[p] == L'+'))
    negative = text[p++] == L'-';
  double v = 0;
  size_t digits = 0;
  for (; p < text.size() && text[p] >= L'0' && text[p] <= L'9'; ++p, ++digits)
    v = v * 10 + (text[p] - L'0');
  if (p < text.size() && text[p] == L'.') {
    ++p;
    double scale = 0.1;
    for (; p < text.size() && text[p] >= L'0' && text[p] <= L'9'; ++p, ++digits) {
      v += (text[p] - L'0') * scale;
      scale /= 10;
    }
  }
  if (digits == 0)
    return false;
  pos = p;
  value = negative ? -v : v;
  return true;
}

}  // namespace

uint32_t ParseColor(std::wstring_view text) {
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos]))
    ++pos;
  // One prefix at most: "#" or "0x"/"0X".
  if (pos < text.size() && text[pos] == L'#')
    ++pos;
  else if (text.size() - pos >= 2 && text[pos] == L'0' &&
           (text[pos + 1] == L'x' || text[pos + 1] == L'X'))
    pos += 2;
  uint64_t value = 0;
  for (; pos < text.size() && HexDigit(text[pos]) >= 0; ++pos) {
    value = value * 16 + static_cast<uint64_t>(HexDigit(text[pos]));
    // Example "#FF0000" gives 0x00FF0000, a zero alpha; "1FFFFFFFF" saturates at the ninth digit.
    if (value > UINT32_MAX)
      return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

int ParseInt(std::wstring_view text, int fallback) {
  size_t pos = 0;
  int value = fallback;
  // On failure ReadInt leaves `value` as it was; the fallback is returned explicitly either way.
  return ReadInt(text, pos, value) ? value : fallback;
}

Rect ParseRect(std::wstring_view text) {
  std::array<int, 4> v = {0, 0, 0, 0};
  ReadInts(text, v);
  return {v[0], v[1], v[2], v[3]};
}

Size ParseSize(std::wstring_view text) {
  std::array<int, 2> v = {0, 0};
  ReadInts(text, v);
  return {v[0], v[1]};
}

bool ParseBool(std::wstring_view text) {
  // Case-sensitive: "True" and "1" are false.
  return text == L"true";
}

bool ParseFractions(std::wstring_view text, std::array<double, 4>& out) {
  std::array<double, 4> values = {0, 0, 0, 0};
  size_t pos = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      if (pos >= text.size())
        return false;
      ++pos;
    }
    if (!ReadFraction(text, pos, values[i]))
      return false;
  }
  // `out` is written only when all four values were read, so a failed parse leaves it unchanged.
  out = values;
  return true;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Equal lengths are required first; then each character is compared after towlower.
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  }
  return true;
}

std::wstring LowerCase(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

}  // namespace SkinUI
