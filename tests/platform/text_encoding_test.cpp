#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, Utf8RoundTripsEveryPlane) {
  std::wstring text = L"Vaelquist \u5b89\u88c5 \U0001F600 \u00e9";
  EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
  EXPECT_EQ(platform::WideToUtf8(L"\u5b89"), "\xe5\xae\x89");
}

TEST(TextEncoding, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::wstring expected;
  } cases[] = {
      {"a\xff"
       "b",
       L"a\uFFFDb"},        // byte that starts nothing
      {"\xc3", L"\uFFFD"},  // sequence cut at the end
      {"\xe5\xae"
       "x",
       L"\uFFFDx"},                   // sequence cut by an ASCII byte
      {"\xc0\xaf", L"\uFFFD\uFFFD"},  // overlong slash
      {"\xed\xa0\x80", L"\uFFFD"},    // surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::Utf8ToWide(c.bytes), c.expected) << c.bytes;
}

TEST(TextEncoding, NamedCodePagesGoThroughTheSystemConverter) {
  // "安装" in GBK (code page 936).
  EXPECT_EQ(platform::BytesToWide("\xb0\xb2\xd7\xb0", 936), L"\u5b89\u88c5");
  EXPECT_EQ(platform::WideToBytes(L"\u5b89\u88c5", 936), "\xb0\xb2\xd7\xb0");
  EXPECT_EQ(platform::BytesToWide("abc", platform::kCodePageUtf8), L"abc");
  EXPECT_EQ(platform::BytesToWide("abc", 99999), L"");
}

}  // namespace
