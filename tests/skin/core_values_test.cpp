// The attribute value syntax and the image-string parser: skin text from outside, so
// malformed values must give plain fallbacks.
#include <gtest/gtest.h>

#include <climits>

#include "skin/core/attribute_values.h"
#include "skin/core/draw_info.h"

namespace SkinUI {
namespace {

TEST(AttributeValuesTest, ColoursWithAnyPrefixAndMalformedColours) {
  // The colour is read as one hex number. Six digits give 0x00FF0000 with no alpha added, parsing
  // stops at the first non-hex character ("#12G4" gives 0x12), and more than eight digits saturate
  // at 0xFFFFFFFF.
  const struct {
    const wchar_t* text;
    uint32_t color;
  } cases[] = {
      {L"0xFF1890FF", 0xFF1890FF},
      {L"#FF1890FF", 0xFF1890FF},
      {L"FF1890FF", 0xFF1890FF},
      {L"0XFF1890FF", 0xFF1890FF},
      {L"#ff1890ff", 0xFF1890FF},
      {L"#FF0000", 0x00FF0000},
      {L"", 0},
      {L"#", 0},
      {L"0x", 0},
      {L"#zz", 0},
      {L"#12G4", 0x12},
      {L"#1FFFFFFFFF", 0xFFFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseColor(c.text), c.color) << testing::PrintToString(std::wstring(c.text));
}

TEST(AttributeValuesTest, IntegersSaturateAndFallBack) {
  EXPECT_EQ(ParseInt(L"42"), 42);
  // Leading blanks are skipped and trailing text such as "px" is ignored.
  EXPECT_EQ(ParseInt(L" -7px"), -7);
  EXPECT_EQ(ParseInt(L"abc", 5), 5);
  EXPECT_EQ(ParseInt(L"", -1), -1);
  // A lone sign reads as 0 rather than as the fallback.
  EXPECT_EQ(ParseInt(L"-"), 0);
  // Values out of range clamp to INT_MAX or INT_MIN instead of wrapping.
  EXPECT_EQ(ParseInt(L"99999999999999999999999"), INT_MAX);
  EXPECT_EQ(ParseInt(L"-99999999999999999999999"), INT_MIN);
}

TEST(AttributeValuesTest, RectanglesReadWithinTheirText) {
  // Four integers, each separated by any one character. Missing ones are 0, and each component
  // saturates on its own.
  const struct {
    const wchar_t* text;
    Rect rect;
  } cases[] = {
      {L"26,0,0,0", {26, 0, 0, 0}},
      {L"1;2 3x4", {1, 2, 3, 4}},  // any single separator
      {L"1,2", {1, 2, 0, 0}},      // missing numbers are 0, and nothing past the end is read
      {L"1,", {1, 0, 0, 0}},
      {L"", {0, 0, 0, 0}},
      {L"a,b,c,d", {0, 0, 0, 0}},
      {L"-5,-6,7,8", {-5, -6, 7, 8}},
      {L"99999999999,0,0,1", {INT_MAX, 0, 0, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRect(c.text), c.rect) << testing::PrintToString(std::wstring(c.text));
  EXPECT_EQ(ParseSize(L"600,400"), (Size{600, 400}));
  // A size with one number leaves the height at 0.
  EXPECT_EQ(ParseSize(L"600"), (Size{600, 0}));
}

TEST(AttributeValuesTest, OnlyExactTrueIsTrue) {
  EXPECT_TRUE(ParseBool(L"true"));
  // The match is exact and case-sensitive: a trailing blank or a different case is false.
  for (const wchar_t* text : {L"True", L"TRUE", L"1", L"", L"true ", L"yes"})
    EXPECT_FALSE(ParseBool(text)) << testing::PrintToString(std::wstring(text));
}

TEST(AttributeValuesTest, FloatFractionsNeedAllFour) {
  std::array<double, 4> out = {9, 9, 9, 9};
  // All four numbers must be present for a true result, which then fills out.
  EXPECT_TRUE(ParseFractions(L"0.5,0,0.25,1", out));
  EXPECT_EQ(out, (std::array<double, 4>{0.5, 0, 0.25, 1}));
  EXPECT_FALSE(ParseFractions(L"true", out));
  EXPECT_FALSE(ParseFractions(L"0.5,0", out));
}

// Runs Parse and returns the result, so each check sees the fields Parse fills.
TDrawInfo Parsed(const wchar_t* text) {
  TDrawInfo info(text);
  info.Parse();
  return info;
}

TEST(ImageStringTest, PlainFileNameAndPairs) {
  // Text with no key='value' pairs is taken whole as the file name, with no dest.
  EXPECT_EQ(Parsed(L"res\\mainWnd\\bg1.png").file, L"res\\mainWnd\\bg1.png");
  EXPECT_FALSE(Parsed(L"res\\mainWnd\\bg1.png").dest.has_value());

  const TDrawInfo info = Parsed(
      L"file='res/a.png' dest='0,13,14,27' source='1,2,3,4' corner='2,3,4,5' mask='#FF00FF' "
      L"fade='128' hole='true' xtiled='true' ytiled='false' restype='PNG'");
  EXPECT_EQ(info.file, L"res/a.png");
  EXPECT_EQ(info.dest, (Rect{0, 13, 14, 27}));
  EXPECT_EQ(info.source, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(info.corner, (Rect{2, 3, 4, 5}));
  // Six mask digits give no alpha byte, as with ParseColor.
  EXPECT_EQ(info.mask, 0x00FF00FFu);
  EXPECT_EQ(info.fade, 128);
  EXPECT_TRUE(info.hole);
  EXPECT_TRUE(info.xtiled);
  EXPECT_FALSE(info.ytiled);
  EXPECT_EQ(info.resType, L"PNG");
}

TEST(ImageStringTest, SpacingEndsAndUnknownKeys) {
  // Pairs are separated by whitespace. A comma or no separator ends the list, so later keys go
  // unread. Unknown keys are skipped, unquoted or unterminated values are dropped, and res sets
  // the file as well.
  const struct {
    const wchar_t* text;
    const wchar_t* file;
    bool hasDest;
  } cases[] = {
      {L"file='a.png' dest='1,2,3,4'", L"a.png", true},
      {L"file='a.png'  dest='1,2,3,4'", L"a.png", true},  // two spaces still read dest
      {L"file='a.png',dest='1,2,3,4'", L"a.png", false},  // a comma ends the list
      {L"file='a.png'dest='1,2,3,4'", L"a.png", false},   // so does no separator
      {L"hsl='1,2,3' foo='x' file='a.png' dest='1,2,3,4'", L"a.png", true},
      {L"file = 'a.png' dest='1,2,3,4'", L"a.png", true},  // blanks around "="
      {L"file='a.png' dest='1,2,3,4", L"a.png", false},    // unterminated value dropped
      {L"file=a.png", L"", false},                         // unquoted: nothing read
      {L"res='b.png'", L"b.png", false},
      {L"='x' file='a.png'", L"a.png", false},  // an empty key is ignored
  };
  for (const auto& c : cases) {
    const TDrawInfo info = Parsed(c.text);
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(info.file, c.file);
    EXPECT_EQ(info.dest.has_value(), c.hasDest);
  }
}

TEST(ImageStringTest, ColourFadeAndResetOnSet) {
  TDrawInfo info(L"color='#FF102030' fade='999'");
  info.Parse();
  EXPECT_EQ(info.color, 0xFF102030u);
  // A fade above 255 is clamped to 255.
  EXPECT_EQ(info.fade, 255);
  // Set replaces the text and clears the parsed flag. The next Parse starts fresh, so the earlier
  // colour is gone.
  info.Set(L"x.png");
  EXPECT_FALSE(info.parsed);
  info.Parse();
  EXPECT_FALSE(info.color.has_value());
  EXPECT_EQ(info.file, L"x.png");
}

}  // namespace
}  // namespace SkinUI
