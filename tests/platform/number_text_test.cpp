/*
 * Checks the number text helpers against tables of input and expected result, each row reported by
 * its input when it fails.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

namespace {

// Leading blanks and a sign are skipped and reading stops at the first non-digit, so "\t12 34"
// gives 12. A value past either end of the int32 range gives no value rather than a clamped one.
TEST(NumberText, Int32ReadsLikeTheCRuntime) {
  struct Case {
    const wchar_t* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {L"3", 3},
      {L"  -42", -42},
      {L"+7", 7},
      {L"7x", 7},
      {L"\t12 34", 12},
      {L"x7", std::nullopt},
      {L"", std::nullopt},
      {L"-", std::nullopt},
      {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"2147483648", std::nullopt},
      {L"-2147483649", std::nullopt},
      {L"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::ParseLeadingInt32(c.text), c.expected) << c.text;
}

// "1e" reads as 1 because the exponent never began, and "5." and ".5" are accepted. Overflow,
// underflow to zero, nan and inf all give no value, while a subnormal is kept.
TEST(NumberText, DoubleReadsDecimalFormsOnly) {
  struct Case {
    const wchar_t* text;
    std::optional<double> expected;
  } cases[] = {
      {L"0.7", 0.7},
      {L" -1.5e2", -150.0},
      {L".5", 0.5},
      {L"5.", 5.0},
      {L"1e", 1.0},
      {L"2.5abc", 2.5},
      {L"0", 0.0},
      {L"abc", std::nullopt},
      {L"", std::nullopt},
      {L".", std::nullopt},
      {L"nan", std::nullopt},
      {L"inf", std::nullopt},
      {L"1e999", std::nullopt},
      {L"1e-400", std::nullopt},  // reads as zero: out of range too
      {L"1e-310", 1e-310},        // subnormal, but a double
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ParseLeadingDouble(c.text), c.expected) << c.text;
  }
}

// %g keeps six significant digits, so 1234567 becomes 1.23457e+06 and 0.1 + 0.2 prints as 0.3.
TEST(NumberText, DoubleWritesLikePrintfG) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.7, "0.7"},    {-1.5, "-1.5"},           {100, "100"},       {0, "0"},
      {1e-5, "1e-05"}, {1234567, "1.23457e+06"}, {0.1 + 0.2, "0.3"}, {123456, "123456"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::FormatDouble(c.value), c.expected) << c.value;
}

}  // namespace
