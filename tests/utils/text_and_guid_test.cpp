/*
 * Tests Utils::Trim, the ToWide and ToNarrow conversions, and Utils::NewGuidString. Identifiers
 * are checked for form and uniqueness twice: once with the normal random source and once with
 * test::ScopedRandomSource making it fail.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <set>

#include "tests/platform/scoped_random_source.h"
#include "utils/guid.h"
#include "utils/text.h"

namespace {

TEST(Text, TrimRemovesWhiteSpaceAtBothEnds) {
  EXPECT_EQ(Utils::Trim(L" \t value with  inner space \r\n"), L"value with  inner space");
  EXPECT_EQ(Utils::Trim(L"   "), L"");
  EXPECT_EQ(Utils::Trim(L""), L"");
  EXPECT_EQ(Utils::Trim(L"x"), L"x");
}

TEST(Text, ConversionsStopAtNulAndKnowUtf8AndAnsi) {
  // The input holds five bytes with a NUL in the middle, and conversion stops there.
  EXPECT_EQ(Utils::ToWide(std::string("ab\0cd", 5), 65001), L"ab");
  EXPECT_EQ(Utils::ToWide("\xe5\xae\x89\xe8\xa3\x85", 65001), L"\u5b89\u88c5");
  EXPECT_EQ(Utils::ToNarrow(L"\u5b89\u88c5", 65001), "\xe5\xae\x89\xe8\xa3\x85");
  EXPECT_EQ(Utils::ToNarrow(L"plain", 0), "plain");
}

// 500 fresh ids, each 32 hexadecimal digits with a lower-case third group.
void ExpectWellFormedAndFresh() {
  std::set<std::wstring> seen;
  for (int i = 0; i < 500; ++i) {
    std::wstring guid = Utils::NewGuidString();
    ASSERT_EQ(guid.size(), 32u) << i;
    for (size_t k = 0; k < guid.size(); ++k) {
      ASSERT_TRUE(std::iswxdigit(guid[k])) << guid;
      bool lowerGroup = k >= 12 && k < 16;
      if (std::iswalpha(guid[k])) {
        // Letters in positions 12 to 15 must be lower case and all other letters upper case.
        EXPECT_EQ(lowerGroup, std::iswlower(guid[k]) != 0) << guid << " at " << k;
      }
    }
    // Position 12 starts the third group and must be the digit 4.
    EXPECT_EQ(guid[12], L'4') << "version nibble of " << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 500u);
}

TEST(Guid, ThirtyTwoHexDigitsWithALowerCaseThirdGroup) {
  ExpectWellFormedAndFresh();
}

TEST(Guid, WellFormedWhenTheRandomSourceFails) {
  test::ScopedRandomSource failing(test::ScopedRandomSource::kAlwaysFails);
  ExpectWellFormedAndFresh();
}

}  // namespace
