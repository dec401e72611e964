// The limits that keep a hostile skin from exhausting the window: how far includes nest and
// multiply, how many controls one window gets, how large an image, a window size or a font
// may be, how far an image shadow reaches, and how wide a sequence frame name may be.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/sequence_player.h"
#include "skin/core/container.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "skin/window/wnd_shadow.h"
#include "tests/skin/blank_png.h"
#include "tests/skin/build_window.h"
#include "tests/test_util.h"

namespace {

using SkinTest::BuildWindow;
using SkinUI::CControlUI;
using SkinUI::CSkinBuilder;
using SkinUI::CSkinManagerUI;

// Each test gets its own temporary folder as the resource path, so files written with Write are
// what includes and GetImage load by bare name. Skin resources are reset before and after each
// test, so nothing loaded crosses from one test to another.
class SkinLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SkinUI::ResetSkinResources();
    SkinUI::SetResourcePath(platform::Utf8ToWide(folder_.Path()));
  }
  void TearDown() override { SkinUI::ResetSkinResources(); }
  void Write(const std::string& name, const std::string& content) {
    test::WriteFile(folder_ / name, content);
  }

 private:
  test::TempDir folder_;
};

// Include chains and fan-outs just within the limits build; one step beyond fails the whole
// build with the cause and the included file it happened in. (Counts that would run for
// hours unchecked are the previewer's tests, in a child process under a watch.)
TEST_F(SkinLimitsTest, IncludesAreBoundedInDepthAndNumber) {
  // N1.xml includes N2.xml, ..., N8.xml includes N9.xml.
  for (int i = 1; i < 9; ++i) {
    // Nine files form a chain: N1 to N8 each include the next, and N9 holds the label.
    Write("N" + std::to_string(i) + ".xml",
          "<Window><Include source=\"N" + std::to_string(i + 1) + ".xml\"/></Window>");
  }
  Write("N9.xml", "<Window><Label name=\"deep\"/></Window>");
  // Three levels of seven: 7 + 49 + 343 includes.
  Write("F1.xml", "<Window><Include source=\"F2.xml\" count=\"7\"/></Window>");
  Write("F2.xml", "<Window><Include source=\"F3.xml\" count=\"7\"/></Window>");
  Write("F3.xml", "<Window><Label/></Window>");
  // Starting at N2 nests eight includes (N2 to N9) and builds, while starting at N1 nests nine and
  // fails where N8 includes N9. One skin is allowed 256 includes in total: F3 with count 256
  // builds 256 labels, and 257 fails. Seven F2 make 7 + 49 = 56 includes and 49 labels. Seven F1
  // would need 7 + 49 + 343 and fail inside F2.xml once the count passes 256.
  const struct {
    std::wstring skin;
    int children;  // -1: the build fails
    std::wstring error;
  } cases[] = {
      {L"<Window><VBox><Include source=\"N2.xml\"/></VBox></Window>", 1, L""},
      {L"<Window><VBox><Include source=\"N1.xml\"/></VBox></Window>", -1,
       L"the include of N9.xml nests more than 8 skin files deep (in N8.xml)"},
      {L"<Window><VBox><Include source=\"F3.xml\" count=\"256\"/></VBox></Window>", 256, L""},
      {L"<Window><VBox><Include source=\"F3.xml\" count=\"257\"/></VBox></Window>", -1,
       L"the include of F3.xml makes more than 256 includes in one skin"},
      {L"<Window><VBox><Include source=\"F2.xml\" count=\"7\"/></VBox></Window>", 49, L""},
      {L"<Window><VBox><Include source=\"F1.xml\" count=\"7\"/></VBox></Window>", -1,
       L"the include of F3.xml makes more than 256 includes in one skin (in F2.xml)"},
  };
  for (const auto& c : cases) {
    const std::string what = platform::WideToUtf8(c.skin);
    BuildWindow window;
    CSkinBuilder builder;
    std::unique_ptr<CControlUI> root = builder.Create(c.skin, nullptr, &window.manager());
    if (c.children < 0) {
      EXPECT_EQ(root, nullptr) << what;
      EXPECT_EQ(builder.GetLastErrorMessage(), c.error) << what;
      // For these limit failures the location stays empty; the included file, when there is one,
      // is named in the message instead.
      EXPECT_EQ(builder.GetLastErrorLocation(), L"") << what;
      continue;
    }
    ASSERT_NE(root, nullptr) << what << ": " << platform::WideToUtf8(builder.GetLastErrorMessage());
    // The built root holds the included labels directly: one for the N2 chain, 256 and 49 for the
    // fan-outs.
    EXPECT_EQ(root->AsContainer()->GetCount(), c.children) << what;
  }
}

TEST_F(SkinLimitsTest, OneWindowGetsAtMostTheLargestNumberOfControls) {
  // skin(n) writes n - 1 labels, so together with the VBox the window has exactly n controls.
  auto skin = [](int labels) {
    std::wstring text = L"<Window><VBox>";
    for (int i = 1; i < labels; ++i)
      text += L"<Label/>";
    return text + L"</VBox></Window>";
  };
  BuildWindow window;
  CSkinBuilder builder;
  // The box and its labels.
  std::unique_ptr<CControlUI> root =
      builder.Create(skin(CSkinBuilder::kMaxControls), nullptr, &window.manager());
  ASSERT_NE(root, nullptr);
  // kMaxControls controls, the box included, build, and one more is refused with the message
  // below.
  EXPECT_EQ(root->AsContainer()->GetCount(), CSkinBuilder::kMaxControls - 1);
  EXPECT_EQ(builder.Create(skin(CSkinBuilder::kMaxControls + 1), nullptr, &window.manager()),
            nullptr);
  EXPECT_EQ(builder.GetLastErrorMessage(), L"more than 10000 controls in one window");

  // Built into a parent, a failed build leaves the parent as it was.
  SkinUI::CContainerUI parent;
  // The first build adds its label to parent. The refused build must add none of its controls,
  // leaving exactly one child.
  EXPECT_NE(builder.Create(L"<Window><Label name=\"kept\"/></Window>", nullptr, nullptr, &parent),
            nullptr);
  EXPECT_EQ(builder.Create(skin(CSkinBuilder::kMaxControls + 1), nullptr, nullptr, &parent),
            nullptr);
  ASSERT_EQ(parent.GetCount(), 1);
  EXPECT_EQ(parent.GetItemAt(0)->GetName(), L"kept");
}

// Window sizes and insets beyond the largest window are refused; the old value stays.
TEST(WindowAttributeLimitsTest, SizesBeyondTheLargestWindowAreRefused) {
  // Values up to 8192 a side pass. Larger, negative or overflowing values are refused for size,
  // mininfo, maxinfo, roundcorner, caption and sizebox alike.
  const struct {
    const wchar_t* name;
    const wchar_t* value;
    bool accepted;
  } cases[] = {
      {L"size", L"8192,8192", true},
      {L"size", L"20000,20000", false},
      {L"size", L"600,8193", false},
      {L"size", L"-1,400", false},
      {L"mininfo", L"2147483647,10", false},
      {L"maxinfo", L"8192,8192", true},
      {L"maxinfo", L"10,20000", false},
      {L"roundcorner", L"4,4", true},
      {L"roundcorner", L"2147483647,2147483647", false},
      {L"caption", L"0,0,0,35", true},
      {L"caption", L"0,0,-2147483648,35", false},
      {L"sizebox", L"4,4,6,6", true},
      {L"sizebox", L"0,0,0,100000", false},
  };
  for (const auto& c : cases) {
    const std::string what = platform::WideToUtf8(std::wstring(c.name) + L"=" + c.value);
    CSkinManagerUI manager;
    EXPECT_EQ(manager.SetWindowAttribute(c.name, c.value), c.accepted) << what;
    const std::wstring key = c.name;
    // Only the getter for the attribute just set is read back; the other value stays default, so
    // the check below concerns that one attribute.
    const platform::Size size = key == L"size"          ? manager.GetInitSize()
                                : key == L"mininfo"     ? manager.GetMinInfo()
                                : key == L"maxinfo"     ? manager.GetMaxInfo()
                                : key == L"roundcorner" ? manager.GetRoundCorner()
                                                        : platform::Size{};
    const platform::Rect inset = key == L"caption"   ? manager.GetCaptionRect()
                                 : key == L"sizebox" ? manager.GetSizeBox()
                                                     : platform::Rect{};
    // A fresh manager starts at zero size and empty insets, and every accepted value here is
    // nonzero. So an accepted value must show as non-default, and a refused one must leave the
    // default in place.
    const bool isDefault = size == platform::Size{} && inset == platform::Rect{};
    EXPECT_EQ(isDefault, !c.accepted) << what;
  }
}

TEST(FontLimitsTest, ASizeBeyondTheLargestFontIsTheDefault) {
  CSkinManagerUI manager;
  const struct {
    int size;
    int used;
  } cases[] = {{14, 14},
               {SkinUI::kMaxFontSize, SkinUI::kMaxFontSize},
               {SkinUI::kMaxFontSize + 1, SkinUI::kDefaultFontSize},
               {2147483647, SkinUI::kDefaultFontSize},
               {0, SkinUI::kDefaultFontSize}};
  for (const auto& c : cases) {
    // Every case adds under id 1 again, and the returned font shows the size actually used: zero,
    // one past kMaxFontSize and the largest int all fall back to kDefaultFontSize. The font's
    // height stays positive.
    const SkinUI::TFontInfo& font = manager.AddFont(1, L"Sans", c.size, false, false, false);
    EXPECT_EQ(font.size, c.used) << c.size;
    EXPECT_GT(font.height, 0) << c.size;
  }
}

TEST(ImageLimitsTest, AnImageBeyondTheLargestSideIsRefusedUndecoded) {
  // One pixel wider than kMaxImageSide is 4097. ReadImageSize still reports the header's size, but
  // LoadImage refuses such an image in either direction, while 4096 x 2 decodes.
  const std::string wide = SkinTest::BlankPng(SkinUI::CRenderEngine::kMaxImageSide + 1, 1);
  EXPECT_EQ(SkinUI::CRenderEngine::ReadImageSize(wide), (platform::Size{4097, 1}));
  EXPECT_EQ(SkinUI::CRenderEngine::LoadImage(wide), nullptr);
  EXPECT_EQ(SkinUI::CRenderEngine::LoadImage(SkinTest::BlankPng(1, 4097)), nullptr);
  const auto largest = SkinUI::CRenderEngine::LoadImage(SkinTest::BlankPng(4096, 2));
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->width, 4096);
  // Bytes that are no image give no size at all rather than a zero size.
  EXPECT_EQ(SkinUI::CRenderEngine::ReadImageSize("not an image"), std::nullopt);
}

TEST(ImageLimitsTest, AnImageWhoseDataInflatesBeyondItsSizeIsRefused) {
  // 16 x 16 pixels need 48 bytes of rows; these inflate to 64 MiB.
  EXPECT_EQ(SkinUI::CRenderEngine::LoadImage(SkinTest::OverlongPng(16, 16, 64u << 20)), nullptr);
  // Trailing slack a careless encoder might leave is no reason to refuse.
  EXPECT_NE(SkinUI::CRenderEngine::LoadImage(SkinTest::OverlongPng(16, 16, 4096)), nullptr);
}

TEST_F(SkinLimitsTest, TheImagesOfOneManagerAreBoundedInTotal) {
  // Each 4096 x 4096 image takes 64 MiB decoded: two fit.
  const std::string png = SkinTest::BlankPng(4096, 4096);
  for (const char* name : {"a.png", "b.png", "c.png"})
    Write(name, png);
  Write("small.png", SkinTest::BlankPng(8, 8));
  CSkinManagerUI manager;
  EXPECT_NE(manager.GetImage(L"a.png"), nullptr);
  EXPECT_NE(manager.GetImage(L"b.png"), nullptr);
  // Two 4096 x 4096 images at four bytes a pixel are 2 x 64 MiB, which fills kMaxImageBytes
  // exactly.
  EXPECT_EQ(manager.GetImageBytes(), CSkinManagerUI::kMaxImageBytes);
  EXPECT_EQ(manager.GetImage(L"c.png"), nullptr);
  // Once the budget is full, even an 8 x 8 image is refused.
  EXPECT_EQ(manager.GetImage(L"small.png"), nullptr);
  // Another window has a budget of its own.
  CSkinManagerUI other;
  EXPECT_NE(other.GetImage(L"small.png"), nullptr);
  // 8 x 8 x 4 = 256 bytes: the count is width times height times four bytes a pixel.
  EXPECT_EQ(other.GetImageBytes(), 8u * 8u * 4u);
}

TEST(ShadowLimitsTest, AnImageShadowReachesAtMostItsLimitBeyondTheWindow) {
  // The image is only 30 pixels square, yet corners of 256 are accepted: the limit is a fixed
  // reach, not the image's size.
  SkinUI::SurfacePtr pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30));
  SkinUI::TImageInfo image{.surface = std::move(pixels), .width = 30, .height = 30};
  // Holes may reach from -256 to 256. Corners over the limit, negative corners and values near the
  // int limits are refused.
  const struct {
    platform::Rect corner;
    platform::Rect hole;
    bool accepted;
  } cases[] = {
      {{10, 8, 12, 14}, {2, 2, 2, 2}, true},
      {{256, 256, 256, 256}, {-256, -256, 256, 256}, true},
      {{20000, 20000, 20000, 20000}, {}, false},
      {{-1, 0, 0, 0}, {}, false},
      {{2147483647, 0, 0, 0}, {}, false},
      {{10, 10, 10, 10}, {0, 0, 0, -2147483647}, false},
  };
  for (const auto& c : cases) {
    SkinUI::CWndShadow shadow;
    EXPECT_EQ(shadow.SetImage(&image, c.corner, c.hole), c.accepted)
        << c.corner.left << "," << c.hole.bottom;
  }
}

// Width and precision up to 259 pass and from 260 on are refused, as are numbers too large for an
// int. Leading zeros are read as flags, so the long zero run still leaves a width of 3.
TEST(SequenceLimitsTest, APatternsWidthAndPrecisionFitAFrameName) {
  const struct {
    const wchar_t* pattern;
    bool safe;
  } cases[] = {
      {L"res\\anim\\%.3d.png", true},
      {L"f%259d", true},
      {L"f%.259d", true},
      {L"f%260d", false},
      {L"f%.260d", false},
      {L"f%2000000000d", false},
      {L"f%.2000000000d", false},
      {L"f%99999999999999999999999d", false},
      {L"f%0000000000000000000000003d", true},  // zeros are flags
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SkinUI::CSequencePlayer::IsSafePattern(c.pattern), c.safe)
        << platform::WideToUtf8(c.pattern);
  }
}

}  // namespace
