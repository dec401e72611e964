// Decimal reading of numbers in text, the way the C runtime reads them: optional leading
// white space and sign, then the number; trailing characters are ignored ("7x" is 7). Reading
// and writing are independent of the process locale, so "0.7" means the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// nullopt when the text does not start with a number or the number does not fit.
std::optional<int32_t> ParseLeadingInt32(std::wstring_view text);

// Digits with an optional fraction and exponent (no "inf", "nan" or hexadecimal forms);
// nullopt when there is no number or it lies outside the range of a double.
std::optional<double> ParseLeadingDouble(std::wstring_view text);

// printf's "%g": six significant digits, the shorter of fixed and exponent form.
std::string FormatDouble(double value);

}  // namespace platform
