// The drop shadow: the computed bitmap read back pixel by pixel, and the shadow window
// following its parent on the headless window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "skin/window/shadow_bitmap.h"

namespace SkinUI {
namespace {

int AlphaOf(uint32_t pixel) {
  return static_cast<int>(pixel >> 24);
}

std::vector<ShadowRowSpan> RectangleRows(int width, int height) {
  return std::vector<ShadowRowSpan>(height, ShadowRowSpan{0, width - 1});
}

// A 20 x 10 window with its corner pixels cut off twice, as a small rounded region.
std::vector<ShadowRowSpan> RoundedRows() {
  std::vector<ShadowRowSpan> rows = RectangleRows(20, 10);
  rows.front() = rows.back() = {2, 17};
  rows[1] = rows[8] = {1, 18};
  return rows;
}

// Every pixel is the shadow colour at its own alpha, never darker than `darkness`.
void ExpectShadowColour(const ShadowBitmap& bitmap, const ShadowParams& params) {
  for (uint32_t pixel : bitmap.pixels) {
    ASSERT_LE(AlphaOf(pixel), params.darkness);
    ASSERT_EQ(pixel, PremultipliedShadowColor(params.color, AlphaOf(pixel)));
  }
}

TEST(ShadowBitmapTest, ColourrefBecomesPremultipliedBgra) {
  struct Case {
    uint32_t colorref;
    int alpha;
    uint32_t bgra;
  };
  const Case cases[] = {
      {0x26003B76, 255, 0xFF763B00},  // red 0x76 in the low byte; the top byte is ignored
      {0x26003B76, 20, 0x14090400},   // 0x76 * 20 / 255 = 9, 0x3B * 20 / 255 = 4
      {0x00FF0000, 128, 0x80000080},  // blue
      {0xFFEDF0F4, 0, 0x00000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PremultipliedShadowColor(c.colorref, c.alpha), c.bgra) << std::hex << c.colorref;
}

// The skins' shadow (size 6, sharpness 10, position 1,1) around a small rounded window.
TEST(ShadowBitmapTest, SoftEdgeAroundTheWindowAndNothingUnderIt) {
  const ShadowParams params{
      .color = 0x26003B76, .darkness = 150, .sharpness = 10, .size = 6, .xOffset = 1, .yOffset = 1};
  const std::vector<ShadowRowSpan> rows = RoundedRows();
  const ShadowBitmap bitmap = ComputeShadow({20, 10}, rows, params);
  ASSERT_EQ(bitmap.width, 32);
  ASSERT_EQ(bitmap.height, 22);
  ExpectShadowColour(bitmap, params);

  // The window covers bitmap pixels (5 + x, 5 + y): size 6 less the offset 1.
  for (int y = 0; y < 10; ++y) {
    for (int x = rows[y].first; x <= rows[y].last; ++x)
      ASSERT_EQ(bitmap.At(5 + x, 5 + y), 0u) << x << "," << y;
  }
  // Outside the window's rounded corner the shadow shows.
  EXPECT_GT(AlphaOf(bitmap.At(5, 5)), 0);

  // From the window's edge outwards it fades: to 0 at the bitmap's left edge (the round
  // corners pull this short window's sides in), to its last row below.
  const int middle = 11;
  EXPECT_EQ(AlphaOf(bitmap.At(4, middle)), 40);  // 8 from the shape: (1 - 8 / 11) * 150
  for (int x = 4; x > 0; --x)
    EXPECT_GE(AlphaOf(bitmap.At(x, middle)), AlphaOf(bitmap.At(x - 1, middle))) << x;
  EXPECT_EQ(bitmap.At(0, middle), 0u);
  for (int y = 15; y < 21; ++y)
    EXPECT_GT(AlphaOf(bitmap.At(16, y)), AlphaOf(bitmap.At(16, y + 1))) << y;
  EXPECT_EQ(AlphaOf(bitmap.At(16, 21)), 13);  // 10 from the shape
}

TEST(ShadowBitmapTest, InsideIsDarkWhereTheWindowDoesNotCover) {
  // The default offset 5,5 moves the window's hole away from the shape's bottom rows.
  const ShadowParams params{.color = 0x00000000, .darkness = 150, .sharpness = 10, .size = 6};
  const ShadowBitmap bitmap = ComputeShadow({20, 10}, RoundedRows(), params);
  EXPECT_EQ(AlphaOf(bitmap.At(15, 11)), 150);
  EXPECT_EQ(bitmap.At(15, 10), 0u);  // under the window: rows 1..10 of the bitmap
}

TEST(ShadowBitmapTest, SizeBeyondSharpnessKeepsTheShapeAndADarkCore) {
  // No erosion: the shadow ends exactly `size` (8) beyond the window, dark for the first
  // size - sharpness (6) pixels.
  const ShadowParams params{
      .color = 0x00FFFFFF, .darkness = 200, .sharpness = 2, .size = 8, .xOffset = 0, .yOffset = 0};
  const ShadowBitmap bitmap = ComputeShadow({20, 10}, RectangleRows(20, 10), params);
  ASSERT_EQ(bitmap.width, 36);
  ASSERT_EQ(bitmap.height, 26);
  ExpectShadowColour(bitmap, params);
  EXPECT_EQ(AlphaOf(bitmap.At(3, 13)), 200);  // 5 pixels out
  EXPECT_EQ(AlphaOf(bitmap.At(0, 13)), 66);   // 8 out: (1 - 2 / 3) * 200
  EXPECT_EQ(AlphaOf(bitmap.At(18, 0)), 66);
  EXPECT_EQ(bitmap.At(0, 0), 0u);  // the corner is round: sqrt(128) > 8
  EXPECT_EQ(bitmap.At(8, 8), 0u);  // under the window
  EXPECT_EQ(bitmap.At(27, 17), 0u);
  EXPECT_EQ(AlphaOf(bitmap.At(28, 17)), 200);
}

TEST(ShadowBitmapTest, NoRegionGivesAnEmptyShadow) {
  const ShadowBitmap bitmap = ComputeShadow({20, 10}, {}, ShadowParams{.size = 6});
  EXPECT_EQ(bitmap.width, 32);
  EXPECT_EQ(bitmap.height, 22);
  EXPECT_TRUE(std::all_of(bitmap.pixels.begin(), bitmap.pixels.end(),
                          [](uint32_t pixel) { return pixel == 0; }));
}

// Sizes, sharpnesses and offsets at their limits and beyond, windows thinner than the
// erosion and rows reaching outside the window: the bitmap has the shadow's size and every
// write stays inside it (the sanitizers watch).
TEST(ShadowBitmapTest, ExtremeValuesStayInsideTheBitmap) {
  const platform::Size parents[] = {{1, 1}, {3, 2}, {20, 10}, {5, 50}, {40, 41}};
  const int sizes[] = {-20, -1, 0, 6, 20, 25};
  const int sharpnesses[] = {-1, 0, 10, 20};
  const int offsets[] = {-20, 0, 20};
  for (platform::Size parent : parents) {
    std::vector<ShadowRowSpan> rows = RectangleRows(parent.cx, parent.cy);
    rows.front() = {-3, parent.cx + 4};
    rows.push_back({0, 2});
    for (int size : sizes) {
      for (int sharpness : sharpnesses) {
        for (int offset : offsets) {
          const ShadowParams params{.color = 0x123456,
                                    .darkness = 255,
                                    .sharpness = sharpness,
                                    .size = size,
                                    .xOffset = offset,
                                    .yOffset = -offset};
          const ShadowBitmap bitmap = ComputeShadow(parent, rows, params);
          const int extent = std::clamp(size, -20, 20);
          const int width = std::max(parent.cx + 2 * extent, 0);
          const int height = std::max(parent.cy + 2 * extent, 0);
          if (width == 0 || height == 0) {
            EXPECT_TRUE(bitmap.pixels.empty());
            continue;
          }
          ASSERT_EQ(bitmap.width, width);
          ASSERT_EQ(bitmap.height, height);
          ASSERT_EQ(bitmap.pixels.size(), static_cast<size_t>(width) * height);
          ExpectShadowColour(bitmap, params);
        }
      }
    }
  }
}

}  // namespace
}  // namespace SkinUI
