// Window shapes: rounded rectangles as the desktop cuts them.
#include "platform/window_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Rect;
using platform::WindowRegion;

// The region drawn as rows of '#' (inside) and '.' within `area`.
std::vector<std::string> Picture(const WindowRegion& region, const Rect& area) {
  std::vector<std::string> rows;
  for (int y = area.top; y < area.bottom; ++y) {
    std::string row;
    for (int x = area.left; x < area.right; ++x)
      row += region.Contains({x, y}) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(WindowRegion, RoundRectKeepsThePixelsWhoseCentresAreInsideAndExcludesRightAndBottom) {
  struct Case {
    Rect rect;
    platform::Size ellipse;
    std::vector<std::string> picture;  // of the area 0,0 - 13,10
  };
  const Case cases[] = {
      {{0, 0, 12, 10},
       {10, 10},
       {"...######....", ".##########..", ".##########..", "############.", "############.",
        "############.", "############.", ".##########..", ".##########..", "...######...."}},
      // A window 5 x 4 with "roundcorner" 2,2: the region is one pixel larger on the right
      // and bottom; the corner pixels' centres lie inside the small ellipses.
      {{0, 0, 6, 5},
       {2, 2},
       {"######.......", "######.......", "######.......", "######.......", "######.......",
        ".............", ".............", ".............", ".............", "............."}},
      // No rounding: the plain rectangle.
      {{1, 1, 4, 3},
       {0, 0},
       {".............", ".###.........", ".###.........", ".............", ".............",
        ".............", ".............", ".............", ".............", "............."}},
      // The ellipse is clamped to the rectangle.
      {{0, 0, 4, 4},
       {40, 40},
       {".##..........", "####.........", "####.........", ".##..........", ".............",
        ".............", ".............", ".............", ".............", "............."}},
  };
  for (const Case& c : cases) {
    const WindowRegion region = WindowRegion::RoundRect(c.rect, c.ellipse);
    EXPECT_EQ(Picture(region, {0, 0, 13, 10}), c.picture)
        << c.rect.right << "x" << c.rect.bottom << " " << c.ellipse.cx;
  }
}

TEST(WindowRegion, RowSpansAndBoundsDescribeTheShape) {
  const WindowRegion region = WindowRegion::RoundRect({2, 1, 14, 11}, {10, 10});
  EXPECT_EQ(region.Bounds(), (Rect{2, 1, 14, 11}));
  EXPECT_EQ(region.RowSpan(1), (WindowRegion::Span{5, 10}));
  EXPECT_EQ(region.RowSpan(5), (WindowRegion::Span{2, 13}));
  EXPECT_EQ(region.RowSpan(0), std::nullopt);
  EXPECT_EQ(region.RowSpan(11), std::nullopt);

  EXPECT_TRUE(WindowRegion::RoundRect({3, 3, 3, 9}, {2, 2}).IsEmpty());
  EXPECT_TRUE(WindowRegion{}.IsEmpty());
  EXPECT_FALSE(WindowRegion{}.Contains({0, 0}));
  EXPECT_EQ(WindowRegion::Rectangle({2, 3, 4, 5}), WindowRegion::RoundRect({2, 3, 4, 5}, {1, 9}));
}

}  // namespace
