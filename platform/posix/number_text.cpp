#include "platform/number_text.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace platform {
namespace {

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// Skips white space and reads an optional sign; returns the position after them.
size_t SkipSpaceAndSign(std::wstring_view text, bool& negative) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
    ++i;
  negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  return i;
}

size_t SkipDigits(std::wstring_view text, size_t i) {
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  return i;
}

// The "C" locale, for reading and writing numbers whatever locale the process has set (the
// floating-point std::from_chars and std::to_chars are missing from older C++ runtimes).
locale_t ClassicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

std::optional<int32_t> ParseLeadingInt32(std::wstring_view text) {
  bool negative = false;
  size_t start = SkipSpaceAndSign(text, negative);
  size_t end = SkipDigits(text, start);
  if (end == start)
    return std::nullopt;
  int64_t value = 0;
  for (size_t i = start; i < end; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > int64_t{INT32_MAX} + 1)
      return std::nullopt;
  }
  if (negative)
    value = -value;
  if (value > INT32_MAX || value < INT32_MIN)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> ParseLeadingDouble(std::wstring_view text) {
  bool negative = false;
  size_t start = SkipSpaceAndSign(text, negative);
  size_t end = SkipDigits(text, start);
  bool hasDigits = end > start;
  if (end < text.size() && text[end] == L'.') {
    size_t fractionEnd = SkipDigits(text, end + 1);
    hasDigits = hasDigits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!hasDigits)
    return std::nullopt;
  // An exponent counts only when digits follow it: "1e" is 1.
  if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-'))
      ++exponent;
    size_t exponentEnd = SkipDigits(text, exponent);
    if (exponentEnd > exponent)
      end = exponentEnd;
  }
  // Every character of the match is ASCII, so a plain narrowing copy is exact.
  std::string ascii;
  ascii.reserve(end - start);
  for (size_t i = start; i < end; ++i)
    ascii.push_back(static_cast<char>(text[i]));
  char* parsed = nullptr;
  errno = 0;
  const double value = strtod_l(ascii.c_str(), &parsed, ClassicLocale());
  // Out of range: too large, or so small that it reads as zero.
  if (errno == ERANGE && (std::isinf(value) || value == 0))
    return std::nullopt;
  if (parsed != ascii.c_str() + ascii.size())
    return std::nullopt;
  return negative ? -value : value;
}

std::string FormatDouble(double value) {
  const locale_t previous = uselocale(ClassicLocale());
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
  uselocale(previous);
  return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace platform
