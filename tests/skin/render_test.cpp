// Rendered frames of a whole skin (tests/fixtures/skins/render) against checked-in
// references (tests/fixtures/render/*.png).
//
// Images, colours and placement are compared pixel by pixel within a small tolerance.
// Glyphs depend on the installed fonts and their rasteriser, so text is compared by what
// can be relied on: inside each text control, the box of the text's ink (the pixels the
// text changes) and the colour of its strongest ink pixel.
//
// The fixture's images were made with ImageMagick, e.g.
//   convert -size 24x24 xc:'#1F3A93' -fill '#F4F7FC' -draw 'rectangle 3,3 20,20' PNG32:frame.png
// After an intended change of the drawing, look at the new frames and write them as the
// references with:
//   QUORVANE_UPDATE_RENDER_REFERENCES=1 build/test/bin/quorvane-tests-skin
//       --gtest_filter='RenderTest.*'   (one command line)
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/surface_ptr.h"
#include "platform/text_encoding.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/control.h"
#include "skin/layout/tab_layout.h"
#include "skin/markup/skin_builder.h"
#include "tests/skin/build_window.h"
#include "tests/skin/skin_archive_support.h"

namespace {

using platform::Rect;
using platform::SurfacePtr;

// Per channel, for image pixels; cairo's filtering may differ slightly between versions.
constexpr int kPixelTolerance = 8;
// Ink boxes may move this far (hinting, a slightly different face).
constexpr int kInkBoxTolerance = 3;
// The strongest ink pixel is close to the text colour however the glyphs are shaped.
constexpr int kInkColorTolerance = 48;
// A channel difference that counts as ink rather than anti-aliasing haze.
constexpr int kInkThreshold = 40;

class Image {
 public:
  explicit Image(SurfacePtr surface) : surface_(std::move(surface)) {
    if (surface_)
      cairo_surface_flush(surface_.get());
  }
  static Image FromPng(const std::string& path) {
    SurfacePtr surface(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      return Image(nullptr);
    return Image(std::move(surface));
  }

  bool Valid() const { return surface_ != nullptr; }
  int Width() const { return cairo_image_surface_get_width(surface_.get()); }
  int Height() const { return cairo_image_surface_get_height(surface_.get()); }
  uint32_t At(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_.get()) +
                               y * cairo_image_surface_get_stride(surface_.get());
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  bool WritePng(const std::string& path) const {
    return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
  }

 private:
  SurfacePtr surface_;
};

int ChannelDistance(uint32_t a, uint32_t b) {
  int distance = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    distance = std::max(distance, std::abs(da));
  }
  return distance;
}

bool Contains(const Rect& rc, int x, int y) {
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

struct Ink {
  Rect box;  // empty when there is no ink
  uint32_t strongest = 0;
  int strength = -1;
};

// The pixels of `area` in `text` that differ from `background`.
Ink FindInk(const Image& text, const Image& background, const Rect& area) {
  Ink ink;
  bool any = false;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const int distance = ChannelDistance(text.At(x, y), background.At(x, y));
      if (distance < kInkThreshold)
        continue;
      if (!any)
        ink.box = {x, y, x + 1, y + 1};
      ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y),
                 std::max(ink.box.right, x + 1), std::max(ink.box.bottom, y + 1)};
      any = true;
      if (distance > ink.strength) {
        ink.strength = distance;
        ink.strongest = text.At(x, y);
      }
    }
  }
  return ink;
}

std::string Describe(const Rect& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
         "," + std::to_string(rc.bottom);
}

struct TextControl {
  SkinUI::CControlUI* control;
  std::wstring text;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SkinUI::ResetSkinResources();
    const std::string archive = test::FixtureArchive("render");
    SkinUI::SetResourceArchive(archive.data(), archive.size());
  }
  void TearDown() override { SkinUI::ResetSkinResources(); }

  // Builds the fixture skin, shows page `page` and checks its frame against the reference.
  void CheckFrame(int page, const std::string& reference) {
    SkinTest::BuildWindow window;
    SkinUI::CSkinBuilder builder;
    std::unique_ptr<SkinUI::CControlUI> root =
        builder.Create(L"render.xml", nullptr, &window.manager());
    ASSERT_TRUE(root) << platform::WideToUtf8(builder.GetLastErrorMessage());
    window.Show(std::move(root));
    auto* pages = dynamic_cast<SkinUI::CTabLayoutUI*>(window.manager().FindControl(L"pages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(pages->SelectItem(page));

    // The same frame without its texts shows what lies under them.
    std::vector<TextControl> texts;
    window.manager().GetRoot()->ForEachControl([&texts](SkinUI::CControlUI* control) {
      if (control->IsVisible() && !control->GetText().empty())
        texts.push_back({control, control->GetText()});
      return false;
    });
    ASSERT_FALSE(texts.empty());
    for (const TextControl& t : texts)
      t.control->SetText(L"");
    const Image bare(window.Frame());
    for (const TextControl& t : texts)
      t.control->SetText(t.text);
    const Image frame(window.Frame());
    ASSERT_TRUE(frame.Valid());

    const std::string path =
        std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/render/" + reference;
    if (std::getenv("QUORVANE_UPDATE_RENDER_REFERENCES") != nullptr) {
      ASSERT_TRUE(frame.WritePng(path));
      GTEST_SKIP() << "wrote " << path;
    }
    const Image expected = Image::FromPng(path);
    ASSERT_TRUE(expected.Valid()) << "no reference " << path;
    ASSERT_EQ(expected.Width(), frame.Width());
    ASSERT_EQ(expected.Height(), frame.Height());

    const std::string actualPath = ::testing::TempDir() + "actual-" + reference;
    bool same = CompareImagePixels(expected, frame, texts);
    same = CompareTexts(expected, frame, bare, texts) && same;
    if (!same && frame.WritePng(actualPath))
      ADD_FAILURE() << "the frame is in " << actualPath;
  }

  // Every pixel outside the text controls.
  static bool CompareImagePixels(const Image& expected, const Image& frame,
                                 const std::vector<TextControl>& texts) {
    int mismatches = 0;
    for (int y = 0; y < frame.Height(); ++y) {
      for (int x = 0; x < frame.Width(); ++x) {
        const bool inText = std::any_of(texts.begin(), texts.end(), [x, y](const TextControl& t) {
          return Contains(t.control->GetPos(), x, y);
        });
        if (inText || ChannelDistance(expected.At(x, y), frame.At(x, y)) <= kPixelTolerance)
          continue;
        if (++mismatches <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": expected " << std::hex
                        << expected.At(x, y) << ", drawn " << frame.At(x, y);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    return mismatches == 0;
  }

  // The ink box and colour of each text. The reference's ink is found against this run's
  // bare frame, whose pixels outside the ink must match the reference too.
  static bool CompareTexts(const Image& expected, const Image& frame, const Image& bare,
                           const std::vector<TextControl>& texts) {
    bool same = true;
    for (const TextControl& t : texts) {
      const std::string name = platform::WideToUtf8(t.control->GetName());
      const Rect area = t.control->GetPos();
      const Ink want = FindInk(expected, bare, area);
      const Ink got = FindInk(frame, bare, area);
      EXPECT_GT(got.strength, 0) << name << " shows no text";
      const bool boxClose = std::abs(want.box.left - got.box.left) <= kInkBoxTolerance &&
                            std::abs(want.box.top - got.box.top) <= kInkBoxTolerance &&
                            std::abs(want.box.right - got.box.right) <= kInkBoxTolerance &&
                            std::abs(want.box.bottom - got.box.bottom) <= kInkBoxTolerance;
      EXPECT_TRUE(boxClose) << name << ": ink in " << Describe(got.box) << ", expected about "
                            << Describe(want.box);
      const int colorDistance = ChannelDistance(want.strongest, got.strongest);
      EXPECT_LE(colorDistance, kInkColorTolerance)
          << name << ": ink colour " << std::hex << got.strongest << ", expected about "
          << want.strongest;
      same = same && got.strength > 0 && boxClose && colorDistance <= kInkColorTolerance;
    }
    return same;
  }
};

TEST_F(RenderTest, FirstPage) {
  CheckFrame(0, "render-page0.png");
}

TEST_F(RenderTest, SecondPageWithProgress) {
  CheckFrame(1, "render-page1.png");
}

}  // namespace
