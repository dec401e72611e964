/*
 * Tests the label, HTML-subset text, progress, button, check box and option controls, mostly by
 * painting them in a headless ControlTestWindow and reading back pixels or recorded notifications.
 * Pure static helpers (TextLowering, ToPangoMarkup, ForeRect) are checked against case tables.
 * Behaviour under input is checked by injecting pointer and key events through platform::headless,
 * then running the queue with Frame or Pixel, which also repaints. The window's notes accumulate
 * across steps, so tests run the queue and clear them before the part they measure. The button
 * fixture gives each state a solid colour image, so that one pixel identifies the state drawn.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/button.h"
#include "skin/controls/check_box.h"
#include "skin/controls/html_text.h"
#include "skin/controls/label.h"
#include "skin/controls/option.h"
#include "skin/controls/progress.h"
#include "skin/core/render_engine.h"
#include "tests/skin/control_test_window.h"
#include "tests/test_util.h"

namespace {

using platform::Point;
using platform::Rect;
using SkinTest::ControlTestWindow;
using SkinUI::CButtonUI;
using SkinUI::CCheckBoxUI;
using SkinUI::CLabelUI;
using SkinUI::COptionUI;
using SkinUI::CProgressUI;
using Notes = std::vector<std::wstring>;
namespace headless = platform::headless;

// Short aliases for the text-style flags that the label tables combine.
constexpr uint32_t kSingle = platform::kDtSingleLine;
constexpr uint32_t kVCenter = platform::kDtVCenter;
constexpr uint32_t kCenter = platform::kDtCenter;

// Top and bottom rows holding any non-transparent pixel within `area`; {-1, -1} when none.
std::pair<int, int> InkRows(cairo_surface_t* surface, const Rect& area) {
  // Pending drawing must reach memory before the raw bytes are read; each pixel is then read as
  // one 32-bit word with alpha in the top byte.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int top = -1, bottom = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    // Rows are addressed by byte offset using the stride, which can be wider than 4 × width, and
    // only then cast to pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = area.left; x < area.right; ++x) {
      // A row counts as inked as soon as one pixel in the area has non-zero alpha, so the scan
      // stops at that pixel. `top` is set once, while `bottom` moves to each later inked row, so
      // blank rows between lines stay inside the span.
      if ((row[x] >> 24) != 0) {
        if (top < 0)
          top = y;
        bottom = y;
        break;
      }
    }
  }
  // Rows are surface coordinates, not offsets within `area`, so two areas give equal results only
  // if their ink sits on the same rows.
  return {top, bottom};
}

TEST(LabelTextTest, LoweringFollowsTheStyleFlags) {
  const struct {
    int height;
    int textHeight;
    uint32_t style;
    int lowering;
  } cases[] = {
      {40, 16, kVCenter | kSingle, 12},                 // default label: (H - h) / 2
      {40, 16, kSingle, 0},                             // single line alone: not measured
      {40, 16, 0, 0},                                   // no flag at all
      {40, 16, kVCenter, 24},                           // vertical centre alone: H - h
      {40, 16, kVCenter | platform::kDtWordBreak, 12},  // multi-line: centred
      {41, 16, kCenter | kSingle, 12},                  // rounds toward zero
      {10, 16, kVCenter | kSingle, 0},                  // never negative
      {10, 16, kVCenter, 0},
  };
  // Each row gives rectangle height, text height, style and the expected lowering. With
  // kVCenter|kSingle, (40 − 16) / 2 = 12; kVCenter alone gives 40 − 16 = 24; and rows where the
  // text is taller than the rectangle expect 0. The message prints the inputs so a failing row can
  // be found.
  for (const auto& c : cases) {
    EXPECT_EQ(CLabelUI::TextLowering(c.height, c.textHeight, c.style), c.lowering)
        << c.height << " " << c.textHeight << " style " << c.style;
  }
}

// A default single-line label draws its line where the lowering and the drawing's own
// centring put it: 3/4 of the free space down, 18 below the top of a 40-high rectangle for
// a 16-pixel line.
TEST(LabelTextTest, DefaultLabelLineSitsThreeQuartersDown) {
  ControlTestWindow window({500, 100});
  const int h = window.manager().GetFontHeight(-1);
  const int lowering = CLabelUI::TextLowering(40, h, kVCenter | kSingle);
  // Worked example for a 16-pixel line: lowering is 12, then the drawing centres in the remaining
  // 28 pixels, giving 12 + (40 − 12 − 16) / 2 = 18.
  const int lineTop = lowering + (40 - lowering - h) / 2;
  // The free space must be positive for the lowering and centring arithmetic to mean anything.
  ASSERT_LT(h, 40);
  // Only a 16-pixel default font is checked against the exact number; other fonts still go through
  // the ink comparison below.
  if (h == 16) {
    EXPECT_EQ(lineTop, 18);
  }
  auto* label = window.Add(std::make_unique<CLabelUI>(), {10, 10, 210, 60});
  // Padding is left, top, right, bottom. The 50-high rectangle minus 5 above and 5 below leaves
  // the 40-high area used for `lineTop`.
  label->SetAttribute(L"textpadding", L"0,5,0,5");
  label->SetText(L"Quorvane 安装");
  // The same text drawn at the top of its rectangle, `lineTop` lower.
  auto* reference = window.Add(std::make_unique<CLabelUI>(), {220, 10, 420, 60});
  reference->SetAttribute(L"valign", L"top");
  // With top alignment the reference draws its line right under its top padding, which is 5 +
  // lineTop, so both labels should put ink on the same rows.
  reference->SetAttribute(L"textpadding", L"0," + std::to_wstring(5 + lineTop) + L",0,0");
  reference->SetText(L"Quorvane 安装");
  // Top alignment leaves only the single-line flag, so the reference has no lowering and no
  // centring of its own.
  ASSERT_EQ(reference->GetTextStyle(), kSingle);

  platform::SurfacePtr frame = window.Frame();
  // Both labels span rows 10..60, so their absolute ink rows can be compared directly.
  const auto ink = InkRows(frame.get(), {10, 10, 210, 60});
  ASSERT_GE(ink.first, 0);
  EXPECT_EQ(ink, InkRows(frame.get(), {220, 10, 420, 60}));
}

TEST(LabelTextTest, AlignmentAttributesMatchByContainedWords) {
  const struct {
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    uint32_t style;
  } cases[] = {
      {{}, kVCenter | kSingle},
      {{{L"valign", L"center"}}, kVCenter | kSingle},  // no word matches: unchanged
      {{{L"align", L"vcenter"}}, kCenter | kVCenter | kSingle},
      {{{L"align", L"right"}}, platform::kDtRight | kVCenter | kSingle},
      {{{L"align", L"right"}, {L"align", L"left"}}, kVCenter | kSingle},
      {{{L"align", L"left,center,right"}}, platform::kDtRight | kVCenter | kSingle},
      {{{L"valign", L"top"}}, kSingle},
      {{{L"valign", L"bottom"}}, platform::kDtBottom | kSingle},
      {{{L"multiline", L"true"}}, kVCenter | platform::kDtWordBreak},
      {{{L"multiline", L"true"}, {L"multiline", L"false"}}, kVCenter | kSingle},
      {{{L"multiline", L"True"}}, kVCenter | kSingle},
      {{{L"endellipsis", L"true"}}, kVCenter | kSingle | platform::kDtEndEllipsis},
  };
  // Each row uses a fresh label and applies its attributes in order. Later settings override
  // earlier ones, as the right-then-left and true-then-false rows show. Value matching is
  // case-sensitive: "True" leaves the style unchanged. The failure message narrows the first value
  // character by character to tell rows apart.
  for (const auto& c : cases) {
    CLabelUI label;
    for (const auto& [name, value] : c.attributes)
      label.SetAttribute(name, value);
    EXPECT_EQ(label.GetTextStyle(), c.style)
        << (c.attributes.empty()
                ? ""
                : std::string(c.attributes[0].second.begin(), c.attributes[0].second.end()));
  }
}

TEST(LabelTextTest, EstimateFollowsTextFontAndPadding) {
  ControlTestWindow window;
  // A zero rectangle and zero fixed size leave the estimate to measurement.
  auto* label = window.Add(std::make_unique<CLabelUI>(), {0, 0, 0, 0});
  label->SetFixedWidth(0);
  label->SetFixedHeight(0);
  label->SetAttribute(L"textpadding", L"3,2,5,4");
  label->SetText(L"Vaelquist");
  const int fontHeight = window.manager().GetFontHeight(-1);
  const int textWidth = window.manager().GetTextSize(L"Vaelquist", -1).cx;
  const SkinUI::Size single = label->EstimateSize({500, 500});
  // Padding 3,2,5,4 adds 2 + 4 to the height and 3 + 5 to the width. A single line also gets 8
  // more in height, which the multi-line estimate below lacks; for a 16-pixel font this gives 16 +
  // 2 + 4 + 8 = 30.
  EXPECT_EQ(single.cy, fontHeight + 2 + 4 + 8);
  EXPECT_EQ(single.cx, textWidth + 3 + 5);

  // The cache gives way to a new text.
  label->SetText(L"Vaelquist Vaelquist");
  EXPECT_GT(label->EstimateSize({500, 500}).cx, single.cx);

  // Multi-line: the available width, and the wrapped text's height plus the padding.
  label->SetMultiLine(true);
  const SkinUI::Size wide = label->EstimateSize({500, 500});
  EXPECT_EQ(wide.cx, 500);
  EXPECT_EQ(wide.cy, fontHeight + 6);
  // A width of textWidth + 8 leaves exactly one "Vaelquist" after the 3 + 5 padding, so the
  // doubled text wraps onto two lines.
  const SkinUI::Size narrow = label->EstimateSize({textWidth + 8, 500});
  EXPECT_EQ(narrow.cx, textWidth + 8);
  EXPECT_EQ(narrow.cy, 2 * fontHeight + 6);

  // Fixed dimensions win over any measurement.
  label->SetFixedWidth(40);
  label->SetFixedHeight(30);
  EXPECT_EQ(label->EstimateSize({500, 500}), (SkinUI::Size{40, 30}));
}

TEST(HtmlTextTest, SubsetBecomesWellFormedPangoMarkup) {
  const struct {
    std::wstring html;
    std::string markup;
  } cases[] = {
      {L"plain & <b>bold</b>", "plain &amp; <b>bold</b>"},
      {L"<c #FF1890FF>blue</c>", "<span foreground=\"#1890FF\">blue</span>"},
      {L"a<n>b", "a\nb"},
      {L"<a>link</a> <f 2>font</f>", "link font"},
      {L"<b><i>open", "<b><i>open</i></b>"},
      {L"<b>x</i></b>", "<b>x</b>"},
      {L"1 < 2", "1 &lt; 2"},
      {L"<u>\"'</u>", "<u>&quot;&apos;</u>"},
  };
  // The table covers escaping of &, <, " and '; colour tags keeping only their last six hex
  // digits; <n> becoming a newline; <a> and <f> dropping to their content; unclosed tags closed in
  // reverse order; and stray closing tags removed.
  for (const auto& c : cases)
    EXPECT_EQ(SkinUI::CHtmlText::ToPangoMarkup(c.html), c.markup);
}

TEST(ProgressTest, ForeRectCoversTheReachedShare) {
  // The track is 520 wide and 12 high, starting at x = 10.
  const Rect track{10, 20, 530, 32};
  const struct {
    bool horizontal;
    int min, max, value;
    Rect fore;
  } cases[] = {
      {true, 0, 100, 50, {10, 20, 270, 32}},
      {true, 0, 100, 150, {10, 20, 530, 32}},  // clamped to the maximum
      {true, 0, 100, -5, {10, 20, 10, 32}},
      {true, 0, 100, 33, {10, 20, 181, 32}},  // 520 * 33 / 100, rounded down
      {true, 10, 10, 10, {10, 20, 10, 32}},   // maximum becomes 11
      {true, 10, 5, 50, {10, 20, 530, 32}},
      {false, 0, 100, 25, {10, 29, 530, 32}},  // bottom to top: 12 * 75 / 100 = 9
      {true, -2147483647 - 1, 2147483647, 2147483647, {10, 20, 530, 32}},
  };
  // Worked rows: 33 of 100 fills 520 × 33 / 100 = 171.6, truncated to 171, so the right edge is
  // 181. When min equals max, max becomes 11 and the bar stays empty. A vertical bar fills upward
  // from the bottom: 25 leaves 12 × 75 / 100 = 9 empty at the top, so the top is 29. The full int
  // range at its maximum still expects the whole track.
  for (const auto& c : cases) {
    EXPECT_EQ(CProgressUI::ForeRect(track, c.horizontal, c.min, c.max, c.value), c.fore)
        << c.min << ".." << c.max << " value " << c.value;
  }
}

TEST(ProgressTest, DrawsForeImageOverTheReachedWidth) {
  ControlTestWindow window({600, 100});
  auto* progress = window.Add(std::make_unique<CProgressUI>(), {0, 10, 520, 22});
  // A default progress bar is 12 high, matching the 10..22 rectangle used here.
  EXPECT_EQ(CProgressUI().GetFixedHeight(), 12);
  progress->SetAttribute(L"foreimage", L"color='#FF00C000'");
  // Counts fore-colour pixels on row 15 from x = 0 until the first other pixel or the window edge.
  // Each Pixel call runs the queue and repaints, so every attribute change is visible.
  const auto greenWidth = [&] {
    int width = 0;
    while (width < 600 && window.Pixel({width, 15}) == 0xFF00C000)
      ++width;
    return width;
  };
  // The expected widths follow a 0..100 range over the 520-pixel track: 50 gives half, and 150 is
  // clamped to the full width.
  for (const auto& [value, width] : {std::pair{L"50", 260}, {L"150", 520}, {L"0", 0}}) {
    progress->SetAttribute(L"value", value);
    EXPECT_EQ(greenWidth(), width) << "value " << value;
  }
}

class ButtonTest : public testing::Test {
 protected:
  // Colour images per state so that a pixel tells which one was drawn.
  CButtonUI* AddButton() {
    // The button spans 20..120 × 20..50; kInside is its centre, and kOutside lies inside the
    // default 400×200 window but off the button.
    auto* button = window.Add(std::make_unique<CButtonUI>(), {20, 20, 120, 50});
    button->SetName(L"ok");
    button->SetAttribute(L"normalimage", L"color='#FFFF0000'");
    button->SetAttribute(L"hotimage", L"color='#FF00FF00'");
    button->SetAttribute(L"pushedimage", L"color='#FF0000FF'");
    button->SetAttribute(L"disabledimage", L"color='#FF808080'");
    return button;
  }
  uint32_t Shown() { return window.Pixel({70, 35}); }

  ControlTestWindow window;
  static constexpr Point kInside{70, 35};
  static constexpr Point kOutside{300, 150};
};

TEST_F(ButtonTest, StateImagesFollowThePriority) {
  CButtonUI* button = AddButton();
  // Each step reads the centre pixel after repainting, so it shows which state image won.
  EXPECT_EQ(Shown(), 0xFFFF0000u);
  headless::MouseMove(window.window(), kInside);
  EXPECT_EQ(Shown(), 0xFF00FF00u) << "hot";
  headless::MouseDown(window.window(), kInside);
  EXPECT_EQ(Shown(), 0xFF0000FFu) << "pushed wins over hot";
  headless::MouseMove(window.window(), kOutside);
  EXPECT_EQ(Shown(), 0xFFFF0000u) << "pushed follows the pointer; it left, so not hot";
  headless::MouseMove(window.window(), kInside);
  EXPECT_EQ(Shown(), 0xFF0000FFu);
  headless::MouseUp(window.window(), kInside);
  EXPECT_EQ(Shown(), 0xFF00FF00u);
  button->SetEnabled(false);
  EXPECT_EQ(Shown(), 0xFF808080u) << "disabled wins";
  button->SetAttribute(L"disabledimage", L"");
  EXPECT_EQ(Shown(), 0xFFFF0000u) << "without a disabled image: the normal one";
  // The release inside the button yields the click; the pointer leaving and re-entering while
  // pressed gives one leave and one enter.
  EXPECT_EQ(window.notes,
            (Notes{L"mouseenter:ok", L"mouseleave:ok", L"mouseenter:ok", L"click:ok"}));
}

TEST_F(ButtonTest, ClickNeedsTheReleaseInsideAnEnabledButton) {
  CButtonUI* button = AddButton();
  window.Frame();
  // Runs the queue so every pending notification arrives, counts the clicks, then clears the notes
  // so each step is counted on its own.
  const auto clicks = [&] {
    window.Frame();
    const auto count = std::count(window.notes.begin(), window.notes.end(), L"click:ok");
    window.notes.clear();
    return count;
  };
  headless::Click(window.window(), kInside);
  EXPECT_EQ(clicks(), 1);
  headless::MouseDown(window.window(), kInside);
  // A press inside followed by a release outside gives no click.
  headless::MouseUp(window.window(), kOutside);
  EXPECT_EQ(clicks(), 0) << "released outside";
  button->SetEnabled(false);
  headless::Click(window.window(), kInside);
  EXPECT_EQ(clicks(), 0) << "disabled";
  button->SetEnabled(true);
  // Hit testing then returns the root, so the button never sees the press.
  button->SetMouseEnabled(false);  // the root takes the pointer
  headless::Click(window.window(), kInside);
  EXPECT_EQ(clicks(), 0) << "mouse off";
}

TEST_F(ButtonTest, SpaceAndEnterActivateAFocusedButton) {
  CButtonUI* button = AddButton();
  const struct {
    uint32_t key;
    bool enabled;
    bool keyboard;
    bool clicks;
  } cases[] = {
      {platform::kVkSpace, true, true, true},    {platform::kVkReturn, true, true, true},
      {platform::kVkEscape, true, true, false},  {platform::kVkSpace, true, false, false},
      {platform::kVkReturn, false, true, false},
  };
  // Each row restores the enabled state before SetFocus so it starts from a focused button, then
  // applies its own enabled and keyboard flags. Only Space or Return on an enabled,
  // keyboard-enabled button should produce exactly one click.
  for (const auto& c : cases) {
    window.notes.clear();
    button->SetEnabled(true);
    button->SetFocus();
    button->SetEnabled(c.enabled);
    button->SetKeyboardEnabled(c.keyboard);
    headless::PressKey(window.window(), c.key);
    window.Frame();
    EXPECT_EQ(window.notes == Notes{L"click:ok"}, c.clicks) << "key " << c.key;
  }
}

TEST_F(ButtonTest, HandCursorOverAnEnabledButton) {
  CButtonUI* button = AddButton();
  window.Frame();
  headless::MouseMove(window.window(), kInside);
  window.Frame();
  // The set-cursor message is sent directly so the manager picks a cursor for the control under
  // the pointer: a hand when enabled, an arrow once disabled.
  platform::SendMessage(window.window(), platform::kWmSetCursor, 0, 0);
  EXPECT_EQ(headless::CurrentCursor(window.window()), platform::Cursor::kHand);
  button->SetEnabled(false);
  platform::SendMessage(window.window(), platform::kWmSetCursor, 0, 0);
  EXPECT_EQ(headless::CurrentCursor(window.window()), platform::Cursor::kArrow);
}

TEST_F(ButtonTest, FiveStatusStripGivesAColumnPerState) {
  // A strip of five 10-pixel columns: normal, hot, pushed, focused, disabled.
  const uint32_t columns[] = {0xFF110000, 0xFF002200, 0xFF000033, 0xFF444400, 0xFF005555};
  test::TempDir dir;
  // A 50×10 ARGB surface, one 10-pixel column per state, saved as a PNG that the resource path
  // below points at.
  platform::SurfacePtr strip(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 10));
  cairo_t* cr = cairo_create(strip.get());
  for (int i = 0; i < 5; ++i)
    SkinUI::CRenderEngine::DrawColor(cr, {10 * i, 0, 10 * i + 10, 10}, columns[i]);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(strip.get(), (dir / "strip.png").c_str()),
            CAIRO_STATUS_SUCCESS);
  // SetResourcePath changes global state, so it is undone with ResetSkinResources at the end.
  SkinUI::SetResourcePath(platform::Utf8ToWide(dir.Path()));

  CButtonUI* button = AddButton();
  button->SetAttribute(L"fivestatusimage", L"strip.png");
  EXPECT_EQ(Shown(), columns[0]);
  headless::MouseMove(window.window(), kInside);
  EXPECT_EQ(Shown(), columns[1]);
  headless::MouseDown(window.window(), kInside);
  EXPECT_EQ(Shown(), columns[2]);
  headless::MouseUp(window.window(), kInside);
  headless::MouseMove(window.window(), kOutside);
  // After the release and the pointer leaving, only focus remains, so the focused column shows.
  EXPECT_EQ(Shown(), columns[3]) << "the click left the focus on the button";
  button->SetEnabled(false);
  EXPECT_EQ(Shown(), columns[4]);
  SkinUI::ResetSkinResources();
}

TEST(OptionTest, CheckBoxClickTogglesAfterTheClickNotification) {
  ControlTestWindow window;
  auto* box = window.Add(std::make_unique<CCheckBoxUI>(), {10, 10, 30, 30});
  box->SetName(L"agree");
  box->SetAttribute(L"selected", L"true");
  EXPECT_TRUE(box->IsSelected());
  // Running the queue and clearing first keeps earlier notes out of the comparison.
  window.Frame();
  window.notes.clear();
  headless::Click(window.window(), {20, 20});
  window.Frame();
  EXPECT_FALSE(box->IsSelected());
  // The selection flips after the click notification, and selectchanged follows it.
  EXPECT_EQ(window.notes, (Notes{L"mouseenter:agree", L"click:agree", L"selectchanged:agree"}));
  headless::Click(window.window(), {20, 20});
  window.Frame();
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(box->GetClass(), L"CheckBox");
}

TEST(OptionTest, GroupedOptionsSelectOneSilently) {
  ControlTestWindow window;
  std::vector<COptionUI*> options;
  for (int i = 0; i < 3; ++i) {
    // The options are 30 wide, 40 apart, and named a, b, c; x = 100 falls in c (90..120).
    auto* option = window.Add(std::make_unique<COptionUI>(), {10 + 40 * i, 10, 40 + 40 * i, 30});
    option->SetName(std::wstring(1, static_cast<wchar_t>(L'a' + i)));
    option->SetAttribute(L"group", L"mode");
    options.push_back(option);
  }
  auto* loner = window.Add(std::make_unique<COptionUI>(), {10, 50, 40, 70});
  loner->SetName(L"loner");
  loner->SetAttribute(L"group", L"other");
  // Passing false selects without a notification, so the notes hold only the selection of a.
  loner->Selected(true, false);
  options[0]->Selected(true);
  EXPECT_EQ(window.notes, (Notes{L"selectchanged:a"}));

  window.Frame();
  window.notes.clear();
  headless::Click(window.window(), {100, 20});  // c
  headless::Click(window.window(), {100, 20});  // c again: stays selected
  window.Frame();
  // Clicking an already selected grouped option still clicks but neither deselects it nor sends
  // selectchanged.
  EXPECT_EQ(window.notes, (Notes{L"mouseenter:c", L"click:c", L"selectchanged:c", L"click:c"}));
  EXPECT_FALSE(options[0]->IsSelected());
  EXPECT_FALSE(options[1]->IsSelected());
  EXPECT_TRUE(options[2]->IsSelected());
  EXPECT_TRUE(loner->IsSelected()) << "another group is left alone";

  // Deselecting a grouped option by hand sends nothing.
  window.notes.clear();
  options[2]->Selected(false);
  EXPECT_TRUE(window.notes.empty());
}

TEST(OptionTest, SelectedOptionPaintsItsSelectedImageNeverPushed) {
  ControlTestWindow window;
  auto* option = window.Add(std::make_unique<COptionUI>(), {10, 10, 60, 40});
  option->SetAttribute(L"normalimage", L"color='#FFFF0000'");
  option->SetAttribute(L"pushedimage", L"color='#FF0000FF'");
  option->SetAttribute(L"selectedimage", L"color='#FF00FF00'");
  option->SetAttribute(L"selectedhotimage", L"color='#FF00FFFF'");
  const Point inside{30, 25};
  EXPECT_EQ(window.Pixel(inside), 0xFFFF0000u);
  headless::MouseMove(window.window(), inside);
  headless::MouseDown(window.window(), inside);
  // The press shows the normal image, not the pushed one, because the option is not yet selected.
  EXPECT_EQ(window.Pixel(inside), 0xFFFF0000u) << "an option is never painted as pushed";
  headless::MouseUp(window.window(), inside);
  EXPECT_EQ(window.Pixel(inside), 0xFF00FFFFu) << "selected and hot";
  headless::MouseMove(window.window(), {300, 150});
  EXPECT_EQ(window.Pixel(inside), 0xFF00FF00u) << "selected";
}

// A page with each control, written to $QUORVANE_CONTROLS_PNG to be looked at.
TEST(ControlsPageTest, RendersEveryControl) {
  // Only a non-null frame is asserted; the picture is for looking at. Each option is selected with
  // false, so it sends no notification, and the pointer is moved over the first button so it
  // paints hot.
  ControlTestWindow window({420, 300});
  window.root()->SetAttribute(L"bkcolor", L"#FFF4F6F9");
  auto* title = window.Add(std::make_unique<CLabelUI>(), {20, 10, 400, 50});
  title->SetAttribute(L"textcolor", L"#FF1F2D3D");
  title->SetAttribute(L"bordercolor", L"#FFCCD3DC");
  title->SetAttribute(L"bordersize", L"1");
  title->SetAttribute(L"textpadding", L"8,0,0,0");
  title->SetText(L"Vaelquist 安装 & setup");
  auto* html = window.Add(std::make_unique<CLabelUI>(), {20, 55, 400, 80});
  html->SetAttribute(L"showhtml", L"true");
  html->SetText(L"<b>Bold</b>, <i>italic</i>, <u>under</u> and <c #FFE04040>red</c>");
  auto* wrapped = window.Add(std::make_unique<CLabelUI>(), {20, 82, 200, 140});
  wrapped->SetAttribute(L"multiline", L"true");
  wrapped->SetAttribute(L"bkcolor", L"#FFFFFFFF");
  wrapped->SetText(L"A multi-line label wraps its words and is centred vertically.");
  auto* button = window.Add(std::make_unique<CButtonUI>(), {220, 90, 400, 130});
  button->SetAttribute(L"normalimage", L"color='#FF1890FF'");
  button->SetAttribute(L"hotimage", L"color='#FF40A9FF'");
  button->SetAttribute(L"textcolor", L"#FFFFFFFF");
  button->SetText(L"Install now");
  auto* disabled = window.Add(std::make_unique<CButtonUI>(), {220, 140, 400, 170});
  disabled->SetAttribute(L"normalimage", L"color='#FF1890FF'");
  disabled->SetAttribute(L"disabledbkcolor", L"#FFD0D4DA");
  // The disabled image is fully transparent, so the disabled background colour shows through.
  disabled->SetAttribute(L"disabledimage", L"color='#00000000'");
  disabled->SetAttribute(L"enabled", L"false");
  disabled->SetText(L"Disabled");
  auto* box = window.Add(std::make_unique<CCheckBoxUI>(), {20, 150, 200, 170});
  box->SetAttribute(L"normalimage", L"color='#FFB0B8C4' dest='0,3,14,17'");
  box->SetAttribute(L"selectedimage", L"color='#FF1890FF' dest='0,3,14,17'");
  box->SetAttribute(L"textpadding", L"20,0,0,0");
  box->SetAttribute(L"align", L"left");
  box->SetAttribute(L"selected", L"true");
  box->SetText(L"Create a desktop shortcut");
  for (int i = 0; i < 2; ++i) {
    auto* option =
        window.Add(std::make_unique<COptionUI>(), {20 + 100 * i, 180, 110 + 100 * i, 200});
    option->SetAttribute(L"group", L"mode");
    option->SetAttribute(L"normalimage", L"color='#FFE6E9EE'");
    option->SetAttribute(L"selectedbkcolor", L"#FF52C41A");
    option->SetText(i == 0 ? L"Quick" : L"Custom");
    option->Selected(i == 0, false);
  }
  auto* progress = window.Add(std::make_unique<CProgressUI>(), {20, 220, 400, 232});
  progress->SetAttribute(L"bkimage", L"color='#FFDDE1E6'");
  progress->SetAttribute(L"foreimage", L"color='#FF1890FF'");
  progress->SetAttribute(L"value", L"62");
  auto* vertical = window.Add(std::make_unique<CProgressUI>(), {20, 240, 32, 290});
  vertical->SetAttribute(L"hor", L"false");
  vertical->SetAttribute(L"bkimage", L"color='#FFDDE1E6'");
  vertical->SetAttribute(L"foreimage", L"color='#FF52C41A'");
  vertical->SetAttribute(L"value", L"40");
  auto* labelled = window.Add(std::make_unique<CProgressUI>(), {50, 250, 400, 280});
  labelled->SetAttribute(L"bkimage", L"color='#FFDDE1E6'");
  labelled->SetAttribute(L"foreimage", L"color='#FF95DE64'");
  labelled->SetAttribute(L"value", L"30");
  labelled->SetText(L"30%");
  headless::MouseMove(window.window(), {300, 110});

  platform::SurfacePtr frame = window.Frame();
  ASSERT_NE(frame, nullptr);
  // The PNG is written only when the environment variable names a path.
  if (const char* path = std::getenv("QUORVANE_CONTROLS_PNG")) {
    EXPECT_TRUE(headless::WriteFramePng(window.window(), path));
  }
}

}  // namespace
