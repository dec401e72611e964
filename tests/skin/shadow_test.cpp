// The drop shadow: the computed bitmap read back pixel by pixel, and the shadow window
// following its parent on the headless window system.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/window_system.h"
#include "skin/window/shadow_bitmap.h"
#include "skin/window/wnd_shadow.h"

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

// A parent window on the headless window system that hands every message to its shadow
// first, as the skinned frame does.
class ShadowedWindow : public platform::WindowProcedure {
 public:
  explicit ShadowedWindow(bool compositor = true) {
    platform::UseHeadlessWindows();
    platform::headless::SetCompositor(compositor);
    platform::WindowOptions options;
    options.rect = {100, 80, 300, 200};
    window_ = platform::CreateWindow(this, options);
    platform::SetWindowRegion(window_, platform::WindowRegion::RoundRect({0, 0, 201, 121}, {2, 2}));
  }
  ~ShadowedWindow() override {
    if (platform::IsWindow(window_))
      platform::DestroyWindow(window_);
  }

  HWND window() const { return window_; }
  HWND shadowWindow() const { return shadow.GetShadowWindow(); }
  Rect ShadowRect() const { return platform::GetWindowRect(shadowWindow()); }

  CWndShadow shadow;

 private:
  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    shadow.OnParentMessage(message, wParam, lParam);
    if (message != platform::kWmPaint)
      return platform::DefWindowProc(window, message, wParam, lParam);
    platform::PaintContext paint;
    if (platform::BeginPaint(window, paint)) {
      cairo_t* cr = cairo_create(paint.surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_destroy(cr);
      platform::EndPaint(window, paint);
    }
    return 0;
  }

  HWND window_ = nullptr;
};

TEST(WndShadowTest, SettersRefuseValuesBeyondTheirLimits) {
  CWndShadow shadow;
  EXPECT_EQ(shadow.GetDarkness(), 150);
  EXPECT_EQ(shadow.GetSharpness(), 5);
  EXPECT_EQ(shadow.GetSize(), 0);
  EXPECT_EQ(shadow.GetPosition(), (Point{5, 5}));
  EXPECT_EQ(shadow.GetColor(), 0u);
  EXPECT_EQ(shadow.GetStatus(), 0);

  EXPECT_FALSE(shadow.SetSize(25));
  EXPECT_EQ(shadow.GetSize(), 0);
  EXPECT_FALSE(shadow.SetSize(-21));
  EXPECT_TRUE(shadow.SetSize(20));
  EXPECT_TRUE(shadow.SetSize(-20));
  EXPECT_EQ(shadow.GetSize(), -20);

  EXPECT_FALSE(shadow.SetSharpness(21));
  EXPECT_FALSE(shadow.SetSharpness(-1));
  EXPECT_EQ(shadow.GetSharpness(), 5);
  EXPECT_TRUE(shadow.SetSharpness(20));
  EXPECT_TRUE(shadow.SetSharpness(0));
  EXPECT_EQ(shadow.GetSharpness(), 0);

  EXPECT_FALSE(shadow.SetDarkness(256));
  EXPECT_FALSE(shadow.SetDarkness(-1));
  EXPECT_EQ(shadow.GetDarkness(), 150);
  EXPECT_TRUE(shadow.SetDarkness(255));
  EXPECT_EQ(shadow.GetDarkness(), 255);

  EXPECT_FALSE(shadow.SetPosition(1, 21));  // one bad coordinate keeps both
  EXPECT_FALSE(shadow.SetPosition(-21, 1));
  EXPECT_EQ(shadow.GetPosition(), (Point{5, 5}));
  EXPECT_TRUE(shadow.SetPosition(-20, 20));
  EXPECT_EQ(shadow.GetPosition(), (Point{-20, 20}));

  EXPECT_TRUE(shadow.SetColor(0x26003B76));
  EXPECT_EQ(shadow.GetColor(), 0x26003B76u);
}

// The skins' shadow: 12 pixels larger than the window, 5 up and left of it, and what it
// shows is the computed bitmap of the window's region.
TEST(WndShadowTest, PlacedAroundTheParentAndShowsTheComputedBitmap) {
  ShadowedWindow parent;
  platform::ShowWindow(parent.window(), true, true);
  parent.shadow.Create(parent.window());
  EXPECT_EQ(parent.shadow.GetStatus(),
            CWndShadow::kEnabled | CWndShadow::kVisible | CWndShadow::kParentVisible);
  ASSERT_TRUE(parent.shadowWindow());
  EXPECT_EQ(platform::GetOwner(parent.shadowWindow()), parent.window());
  EXPECT_TRUE(parent.shadow.SetSize(6));
  EXPECT_TRUE(parent.shadow.SetSharpness(10));
  EXPECT_TRUE(parent.shadow.SetPosition(1, 1));
  EXPECT_TRUE(parent.shadow.SetDarkness(20));
  EXPECT_TRUE(parent.shadow.SetColor(0x26003B76));
  platform::headless::RunUntilIdle();

  EXPECT_EQ(parent.ShadowRect(), (Rect{95, 75, 95 + 212, 75 + 132}));
  EXPECT_TRUE(platform::IsWindowVisible(parent.shadowWindow()));
  platform::SurfacePtr frame = platform::headless::PresentedFrame(parent.shadowWindow());
  ASSERT_TRUE(frame);
  ASSERT_EQ(cairo_image_surface_get_width(frame.get()), 212);

  std::vector<ShadowRowSpan> rows;
  const auto region = platform::WindowRegion::RoundRect({0, 0, 201, 121}, {2, 2});
  for (int y = 0; y < 120; ++y)
    rows.push_back({region.RowSpan(y)->first, region.RowSpan(y)->last});
  const ShadowBitmap expected = ComputeShadow({200, 120}, rows,
                                              {.color = 0x26003B76,
                                               .darkness = 20,
                                               .sharpness = 10,
                                               .size = 6,
                                               .xOffset = 1,
                                               .yOffset = 1});
  cairo_surface_flush(frame.get());
  const int stride = cairo_image_surface_get_stride(frame.get());
  for (int y = 0; y < expected.height; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame.get()) + y * stride);
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(row[x], expected.At(x, y)) << x << "," << y;
  }
}

// The shadow follows the parent's moves, hides while it is minimised, maximised or hidden,
// and goes with it.
TEST(WndShadowTest, FollowsTheParentsMovesAndStates) {
  ShadowedWindow parent;
  platform::ShowWindow(parent.window(), true, true);
  parent.shadow.Create(parent.window());
  parent.shadow.SetSize(6);
  parent.shadow.SetSharpness(10);
  parent.shadow.SetPosition(1, 1);
  const HWND shadow = parent.shadowWindow();

  platform::MoveWindow(parent.window(), {300, 250, 500, 370});
  EXPECT_EQ(parent.ShadowRect(), (Rect{295, 245, 507, 377}));

  // Grown: redrawn at the parent's next paint.
  platform::MoveWindow(parent.window(), {300, 250, 540, 400});
  EXPECT_TRUE(parent.shadow.IsUpdatePending());
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(parent.shadow.IsUpdatePending());
  EXPECT_EQ(parent.ShadowRect(), (Rect{295, 245, 547, 407}));
  // Shrunk: redrawn at once.
  platform::MoveWindow(parent.window(), {300, 250, 500, 370});
  EXPECT_FALSE(parent.shadow.IsUpdatePending());
  EXPECT_EQ(parent.ShadowRect(), (Rect{295, 245, 507, 377}));

  platform::MinimizeWindow(parent.window());
  EXPECT_FALSE(platform::IsWindowVisible(shadow));
  EXPECT_FALSE(parent.shadow.GetStatus() & CWndShadow::kVisible);
  platform::RestoreWindow(parent.window());
  EXPECT_TRUE(platform::IsWindowVisible(shadow));
  EXPECT_EQ(parent.ShadowRect(), (Rect{295, 245, 507, 377}));

  platform::MaximizeWindow(parent.window());
  EXPECT_FALSE(platform::IsWindowVisible(shadow));
  platform::RestoreWindow(parent.window());
  EXPECT_TRUE(platform::IsWindowVisible(shadow));

  platform::ShowWindow(parent.window(), false, false);
  EXPECT_FALSE(platform::IsWindowVisible(shadow));
  EXPECT_EQ(parent.shadow.GetStatus(), CWndShadow::kEnabled);
  platform::ShowWindow(parent.window(), true, true);
  EXPECT_TRUE(platform::IsWindowVisible(shadow));
  EXPECT_EQ(parent.shadow.GetStatus(),
            CWndShadow::kEnabled | CWndShadow::kVisible | CWndShadow::kParentVisible);

  platform::DestroyWindow(parent.window());
  EXPECT_FALSE(platform::IsWindow(shadow));
  EXPECT_EQ(parent.shadow.GetShadowWindow(), nullptr);
  EXPECT_EQ(parent.shadow.GetStatus(), 0);
}

TEST(WndShadowTest, StatusFollowsTheParentWhenCreated) {
  {
    ShadowedWindow hidden;
    hidden.shadow.Create(hidden.window());
    EXPECT_EQ(hidden.shadow.GetStatus(), CWndShadow::kEnabled);
    EXPECT_FALSE(platform::IsWindowVisible(hidden.shadowWindow()));
  }
  {
    ShadowedWindow minimised;
    platform::ShowWindow(minimised.window(), true, true);
    platform::MinimizeWindow(minimised.window());
    minimised.shadow.Create(minimised.window());
    EXPECT_EQ(minimised.shadow.GetStatus(), CWndShadow::kEnabled | CWndShadow::kParentVisible);
    EXPECT_FALSE(platform::IsWindowVisible(minimised.shadowWindow()));
  }
  {
    // Without a compositor there is no shadow window, but the state is kept.
    ShadowedWindow plain(false);
    platform::ShowWindow(plain.window(), true, true);
    plain.shadow.Create(plain.window());
    EXPECT_EQ(plain.shadowWindow(), nullptr);
    EXPECT_EQ(plain.shadow.GetStatus(),
              CWndShadow::kEnabled | CWndShadow::kVisible | CWndShadow::kParentVisible);
    EXPECT_TRUE(plain.shadow.SetSize(6));
    platform::MoveWindow(plain.window(), {0, 0, 50, 50});
  }
}

// An image shadow reaches `corner` beyond the parent; its centre stays empty.
TEST(WndShadowTest, ImageShadowIsANineGridAroundTheParent) {
  ShadowedWindow parent;
  platform::ShowWindow(parent.window(), true, true);
  parent.shadow.Create(parent.window());
  SurfacePtr pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30));
  ContextPtr cr(cairo_create(pixels.get()));
  cairo_set_source_rgba(cr.get(), 0, 0, 0, 0.5);
  cairo_paint(cr.get());
  TImageInfo image{.surface = std::move(pixels), .width = 30, .height = 30, .alpha = true};
  EXPECT_TRUE(parent.shadow.SetImage(&image, {10, 8, 12, 14}, {2, 2, 2, 2}));
  image.surface.reset();  // the shadow keeps its own reference
  platform::headless::RunUntilIdle();

  EXPECT_EQ(parent.ShadowRect(), (Rect{90, 72, 312, 214}));
  platform::SurfacePtr frame = platform::headless::PresentedFrame(parent.shadowWindow());
  ASSERT_TRUE(frame);
  cairo_surface_flush(frame.get());
  const int stride = cairo_image_surface_get_stride(frame.get());
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame.get()) +
                                             y * stride)[x];
  };
  EXPECT_EQ(at(0, 0) >> 24, 0x80u);
  EXPECT_EQ(at(221, 141) >> 24, 0x80u);
  EXPECT_EQ(at(110, 70), 0u);  // the centre cell

  EXPECT_FALSE(parent.shadow.SetImage(nullptr, {}, {}));  // back to the computed shadow
  EXPECT_EQ(parent.ShadowRect(), (Rect{105, 85, 305, 205}));
}

}  // namespace
}  // namespace SkinUI
