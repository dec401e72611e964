// Image decoding, nine-grid drawing, image strings and control painting, read back from
// the pixels of small surfaces.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <fstream>
#include <vector>

#include "platform/text_encoding.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/container.h"
#include "skin/core/draw_info.h"
#include "skin/core/font_info.h"
#include "skin/core/font_preload.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"
#include "tests/test_util.h"

namespace SkinUI {
namespace {

// Four bytes per pixel in r, g, b, a order, the layout EncodePng hands to the PNG writer as
// 4-channel rows.
struct Rgba {
  uint8_t r, g, b, a;
};

// Builds the PNG in memory: the writer calls the lambda for each piece of output and the lambda
// appends it to png. Rows are packed at width*4 bytes, so pixels must hold width*height entries.
std::string EncodePng(int width, int height, const std::vector<Rgba>& pixels) {
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

// Flushing first makes pending drawing reach memory. Rows are stride bytes apart, which may exceed
// width*4. The value is cairo's native ARGB32 word: alpha in the top byte and colour premultiplied
// by alpha.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

// surface is declared before cr, so it is built first and cr can be created on it. Members are
// destroyed in reverse, so the context goes before its surface.
struct Canvas {
  explicit Canvas(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
        cr(cairo_create(surface.get())) {}
  uint32_t At(int x, int y) { return PixelAt(surface.get(), x, y); }
  SurfacePtr surface;
  ContextPtr cr;
};

// Fontconfig loading on a thread from the start: the first font waits for it and measures;
// a second start does nothing.
TEST(FontPreloadTest, TheFirstFontWaitsForThePreloading) {
  PreloadFonts();
  PreloadFonts();
  // A second font made with the same arguments must measure the same height, so the first
  // measurement did not depend on timing.
  const int first = TFontInfo::Make(kDefaultFontFace, kDefaultFontSize, false, false, false).height;
  EXPECT_GT(first, 0);
  EXPECT_EQ(TFontInfo::Make(kDefaultFontFace, kDefaultFontSize, false, false, false).height, first);
}

TEST(RenderEngineTest, LoadingPremultipliesAndMasks) {
  const std::string png = EncodePng(2, 1, {{200, 100, 50, 128}, {255, 0, 0, 255}});
  auto image = CRenderEngine::LoadImage(png);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->alpha);
  // Premultiplying 200, 100 and 50 by 128/255 gives 0x64, 0x32 and 0x19, with alpha 0x80.
  EXPECT_EQ(PixelAt(image->surface.get(), 0, 0), 0x80643219u);  // 200*128/255 = 100, ...
  EXPECT_EQ(PixelAt(image->surface.get(), 1, 0), 0xFFFF0000u);

  // A mask without an alpha byte matches no opaque pixel.
  const std::string opaque = EncodePng(1, 1, {{255, 0, 0, 255}});
  // The mask is compared with the alpha byte included. 0x00FF0000 never equals the opaque
  // 0xFFFF0000, so the image stays opaque.
  auto unmasked = CRenderEngine::LoadImage(opaque, 0x00FF0000);
  ASSERT_TRUE(unmasked);
  EXPECT_FALSE(unmasked->alpha);
  EXPECT_EQ(PixelAt(unmasked->surface.get(), 0, 0), 0xFFFF0000u);
  // With the alpha byte included the mask matches: the pixel becomes 0 and the image is marked as
  // having alpha.
  auto masked = CRenderEngine::LoadImage(opaque, 0xFFFF0000);
  ASSERT_TRUE(masked);
  EXPECT_TRUE(masked->alpha);
  EXPECT_EQ(PixelAt(masked->surface.get(), 0, 0), 0u);

  // Bytes that are not an image, or a truncated PNG, give no image rather than a partial one.
  EXPECT_FALSE(CRenderEngine::LoadImage("not an image"));
  EXPECT_FALSE(CRenderEngine::LoadImage(png.substr(0, png.size() / 2)));
}

// A 4x4 image: one-pixel corners in four colours, white edges, a black centre.
std::unique_ptr<TImageInfo> NineGridImage() {
  const Rgba r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, y{255, 255, 0, 255},
      w{255, 255, 255, 255}, k{0, 0, 0, 255};
  return CRenderEngine::LoadImage(
      EncodePng(4, 4, {r, w, w, g, w, k, k, w, w, k, k, w, b, w, w, y}));
}

TEST(RenderEngineTest, NineGridKeepsCornersUnscaled) {
  auto image = NineGridImage();
  ASSERT_TRUE(image);
  Canvas canvas(20, 20);
  const Rect all{0, 0, 20, 20};
  // One-pixel corners over a 4x4 image: the corners stay 1x1 at the canvas corners, the 2-pixel
  // edges stretch to 18 along one axis, and the 2x2 centre fills 1..18 on both axes.
  CRenderEngine::DrawImage(canvas.cr.get(), *image, all, all, {}, {1, 1, 1, 1});
  EXPECT_EQ(canvas.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(19, 0), 0xFF00FF00u);
  EXPECT_EQ(canvas.At(0, 19), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(19, 19), 0xFFFFFF00u);
  EXPECT_EQ(canvas.At(10, 0), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.At(0, 10), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.At(1, 1), 0xFF000000u);
  EXPECT_EQ(canvas.At(10, 10), 0xFF000000u);

  // A hole leaves the centre alone; a source rectangle picks part of the image.
  Canvas holed(20, 20);
  // With the hole flag the centre cell is skipped, so (10,10) stays 0 while the corners are still
  // drawn.
  CRenderEngine::DrawImage(holed.cr.get(), *image, all, all, {}, {1, 1, 1, 1}, 255, true);
  EXPECT_EQ(holed.At(10, 10), 0u);
  EXPECT_EQ(holed.At(0, 0), 0xFFFF0000u);
  Canvas part(4, 4);
  // The source 3,3..9,9 runs past the 4x4 image and is cut to its single bottom-right pixel. With
  // no corners, that pixel is stretched over the whole 4x4 destination.
  CRenderEngine::DrawImage(part.cr.get(), *image, {0, 0, 4, 4}, {0, 0, 4, 4}, {3, 3, 9, 9}, {});
  EXPECT_EQ(part.At(0, 0), 0xFFFFFF00u);  // only the yellow pixel remains after clipping
  EXPECT_EQ(part.At(3, 3), 0xFFFFFF00u);
}

// Skin resources are reset before and after each test so cached images do not carry over. The
// resource path points at a fresh temporary directory, so files written there are what GetImage
// finds.
class PaintTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSkinResources();
    SetResourcePath(platform::FromNativePath(dir_.Path()));
  }
  void TearDown() override { ResetSkinResources(); }

  test::TempDir dir_;
  CSkinManagerUI manager_;
};

TEST_F(PaintTest, DestIsOffsetByTheItemAndClippedToIt) {
  Canvas canvas(40, 40);
  // dest is relative to the item's origin. 5,5..40,40 plus 10 becomes 15..50, and clipping to the
  // item's 10..30 leaves red on 15..29.
  TDrawInfo info(L"color='#FFFF0000' dest='5,5,40,40'");
  const Rect item{10, 10, 30, 30};
  ASSERT_TRUE(
      CRenderEngine::DrawImageString(canvas.cr.get(), &manager_, item, {0, 0, 40, 40}, info));
  EXPECT_EQ(canvas.At(14, 14), 0u);
  EXPECT_EQ(canvas.At(15, 15), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(29, 29), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(30, 30), 0u);  // beyond the item's right and bottom edges

  Canvas limited(40, 40);
  // A paint area of 0..20 cuts the same fill down to 15..19.
  CRenderEngine::DrawImageString(limited.cr.get(), &manager_, item, {0, 0, 20, 20}, info);
  EXPECT_EQ(limited.At(19, 19), 0xFFFF0000u);
  EXPECT_EQ(limited.At(25, 25), 0u);  // outside the area being painted

  // Offset by 10, this dest starts at 35, past the item's right edge of 30. Nothing is drawn, yet
  // the call still reports success.
  TDrawInfo missed(L"color='#FFFF0000' dest='25,25,30,30'");
  Canvas none(40, 40);
  EXPECT_TRUE(
      CRenderEngine::DrawImageString(none.cr.get(), &manager_, item, {0, 0, 40, 40}, missed));
  EXPECT_EQ(none.At(35, 35), 0u);
}

TEST_F(PaintTest, ImagesComeFromResourceFilesOnceAndFailuresAreRemembered) {
  std::ofstream(dir_ / "dot.png", std::ios::binary) << EncodePng(1, 1, {{0, 0, 255, 255}});
  const TImageInfo* image = manager_.GetImage(L"dot.png");
  ASSERT_NE(image, nullptr);
  // The same pointer on the second call shows the image was loaded once and cached.
  EXPECT_EQ(manager_.GetImage(L"dot.png"), image);
  EXPECT_EQ(manager_.GetImage(L"missing.png"), nullptr);

  Canvas canvas(10, 10);
  TDrawInfo info(L"dot.png");
  EXPECT_TRUE(CRenderEngine::DrawImageString(canvas.cr.get(), &manager_, {0, 0, 10, 10},
                                             {0, 0, 10, 10}, info));
  // The 1x1 blue image is stretched over the whole 10x10 canvas.
  EXPECT_EQ(canvas.At(5, 5), 0xFF0000FFu);
  TDrawInfo missing(L"missing.png");
  // An image that cannot be loaded makes the draw report failure.
  EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.cr.get(), &manager_, {0, 0, 10, 10},
                                              {0, 0, 10, 10}, missing));
}

// A tree painted through the manager without a window, as a previewer would.
TEST_F(PaintTest, ControlsPaintBackgroundGradientBorderAndRoundClip) {
  // The root's blue fills the whole 100x100 canvas. Each child's padding trims its box inside the
  // root: 0,0,60,60 leaves 0..40 on both axes, as the GetPos check below confirms.
  auto root = std::make_unique<CContainerUI>();
  root->SetAttribute(L"bkcolor", L"#FF0000FF");
  auto* plain = new CControlUI;
  plain->ApplyAttributeList(
      L"padding=\"0,0,60,60\" bkcolor=\"#FFFF0000\" bordercolor=\"#FF00FF00\" bordersize=\"2\"");
  auto* gradient = new CControlUI;
  gradient->ApplyAttributeList(
      L"padding=\"40,0,0,60\" bkcolor=\"#FF000000\" bkcolor2=\"#FFFFFFFF\"");
  auto* round = new CControlUI;
  round->ApplyAttributeList(L"padding=\"0,40,40,0\" bkcolor=\"#FFFF0000\" borderround=\"20,20\"");
  // The raw pointers stay usable after ownership passes to the root, as long as the manager holds
  // the tree.
  root->Add(std::unique_ptr<CControlUI>(plain));
  root->Add(std::unique_ptr<CControlUI>(gradient));
  root->Add(std::unique_ptr<CControlUI>(round));
  manager_.AttachDialog(std::move(root));

  Canvas canvas(100, 100);
  // Paints the attached tree straight into the canvas, with no window involved.
  manager_.Paint(canvas.cr.get(), {0, 0, 100, 100});
  cairo_surface_write_to_png(canvas.surface.get(), (dir_ / "controls.png").c_str());
  if (const char* keep = getenv("SKIN_TEST_PNG"))
    cairo_surface_write_to_png(canvas.surface.get(), keep);
  EXPECT_EQ(plain->GetPos(), (Rect{0, 0, 40, 40}));
  // bordersize 2 covers the first two rows and columns, so the red background starts at (2,2).
  EXPECT_EQ(canvas.At(0, 0), 0xFF00FF00u);    // border
  EXPECT_EQ(canvas.At(1, 1), 0xFF00FF00u);    // two pixels wide
  EXPECT_EQ(canvas.At(2, 2), 0xFFFF0000u);    // background inside it
  EXPECT_EQ(canvas.At(80, 80), 0xFF0000FFu);  // the container's own background
  // The gradient runs from black at the top to white at the bottom.
  const uint32_t top = canvas.At(70, 0) & 0xFF, bottom = canvas.At(70, 39) & 0xFF;
  EXPECT_LT(top, 0x10u);
  EXPECT_GT(bottom, 0xF0u);
  // Round corners show the container behind them.
  EXPECT_EQ(canvas.At(0, 99), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(30, 70), 0xFFFF0000u);
}

}  // namespace
}  // namespace SkinUI
