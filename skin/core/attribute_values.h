// The value syntax shared by all skin attributes. Attribute values come from the skin, that
// is from outside: every parser here reads only within its text, never overflows, and
// gives a plain fallback for malformed input instead of failing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "skin/core/skin_types.h"

namespace SkinUI {

// AARRGGBB from hexadecimal text with an optional "#" or "0x"/"0X" prefix; reading stops at
// the first non-hex character. No digits: 0 (no colour); more than 32 bits: 0xFFFFFFFF.
uint32_t ParseColor(std::wstring_view text);

// A decimal integer with optional leading whitespace and sign; reading stops at the first
// non-digit. No digits: `fallback`; out of the int range: the nearest int.
int ParseInt(std::wstring_view text, int fallback = 0);

// "l,t,r,b": four decimal integers, each separated from the next by one character of any
// kind. Numbers missing at the end of the text are 0.
Rect ParseRect(std::wstring_view text);

// "cx,cy", read like ParseRect.
Size ParseSize(std::wstring_view text);

// Exactly "true".
bool ParseBool(std::wstring_view text);

// Four decimal fractions "a,b,c,d" (float placement); false unless all four are read.
bool ParseFractions(std::wstring_view text, std::array<double, 4>& out);

// Compares ignoring the case of ASCII and other letters (towlower on each character).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// The text with towlower applied to each character (keys that ignore case).
std::wstring LowerCase(std::wstring_view text);

}  // namespace SkinUI
