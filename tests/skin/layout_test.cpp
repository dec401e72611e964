/*
 * Checks where vertical, horizontal and tab layouts place their children by building the layouts
 * directly, applying attribute lists, calling SetPos and comparing each child's rectangle as text.
 * Vertical and horizontal cases are tables of LayoutCase run through CheckLayout, one new layout
 * per case. The tab tests share a fixture that attaches a four-page tab layout to a manager with a
 * recording notifier, so selection, focus and "tabselect" notifications can be checked alongside
 * placement. A final test attaches a nested tree to a manager, paints it into a cairo image
 * surface and probes individual pixels.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"
#include "skin/layout/horizontal_layout.h"
#include "skin/layout/tab_layout.h"
#include "skin/layout/vertical_layout.h"

namespace {

using SkinUI::CContainerUI;
using SkinUI::CControlUI;
using SkinUI::CHorizontalLayoutUI;
using SkinUI::CTabLayoutUI;
using SkinUI::CVerticalLayoutUI;
using SkinUI::Rect;
using SkinUI::Size;

// Rectangles are compared as "{left,top,right,bottom}" strings, so a failing expectation prints
// all four edges of both sides.
std::string Show(const Rect& rc) {
  return "{" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom) + "}";
}

// A control that sizes itself by its content, as a label measuring its text does.
class MeasuredControl : public CControlUI {
 public:
  // The size is a fixed 80 x 20 whatever is offered. In a vertical layout the child keeps its
  // height of 20; in a horizontal one it still stretches, e.g. in a 300-wide layout beside a
  // 100-wide child it gets 200.
  Size EstimateSize(Size) override { return {80, 20}; }
};

// One layout: its attributes and rectangle, its children written as attribute lists (the
// word "measured" makes a MeasuredControl), and where each child must land.
struct LayoutCase {
  // Label passed to SCOPED_TRACE, so failures name the case.
  const char* what;
  // Applied to the layout before any child is added.
  std::wstring layoutAttributes;
  // The rectangle handed to the layout's SetPos after all children are in.
  Rect pos;
  std::vector<std::wstring> children;
  // Matched to children by index; CheckLayout asserts the two vectors have the same length.
  std::vector<Rect> expected;
};

// Only the exact string "measured" makes a MeasuredControl, and it gets no attributes. Anything
// else, including the empty string (a default stretchable control), is applied as an attribute
// list to a plain CControlUI.
std::unique_ptr<CControlUI> MakeChild(const std::wstring& attributes) {
  if (attributes == L"measured")
    return std::make_unique<MeasuredControl>();
  auto child = std::make_unique<CControlUI>();
  child->ApplyAttributeList(attributes);
  return child;
}

// The order matters: layout attributes first, then children, then SetPos last, so placement sees
// every attribute and child. Raw pointers are kept before ownership moves into the layout through
// Add. An ASSERT here returns only from this helper, so the caller's loop goes on with the next
// case.
void CheckLayout(CContainerUI& layout, const LayoutCase& c) {
  SCOPED_TRACE(c.what);
  layout.ApplyAttributeList(c.layoutAttributes);
  std::vector<CControlUI*> children;
  for (const auto& attributes : c.children) {
    auto child = MakeChild(attributes);
    children.push_back(child.get());
    ASSERT_TRUE(layout.Add(std::move(child)));
  }
  layout.SetPos(c.pos);
  // Guards the indexing into expected below.
  ASSERT_EQ(children.size(), c.expected.size());
  for (size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(Show(children[i]->GetPos()), Show(c.expected[i])) << "child " << i;
}

// Worked cases. For the first, 100 high less 30 fixed leaves 70 for three stretchable children: 23
// each, with the remainder of 1 going to the last (76 to 100). For the second, the top inset of 4
// moves the first child from 20 to 24, and each child padding of 5 follows: 24–34, 39–49, 54–64.
// For the third, paddings of 10 + 6, the height of 20 and two child paddings of 4 make 44 fixed,
// so each stretchable child gets 56 / 2 = 28.
TEST(VerticalLayoutTest, PlacesChildren) {
  // In the limits case, a height of 50 is cut to its maxheight of 40, a width of 300 to the
  // layout's 200, and a width of 100 is raised past the layout to its minwidth of 250. When fixed
  // heights of 80 + 40 exceed 100, the stretchable child gets 0 and the last one runs to 120. A
  // hidden child keeps an empty rectangle; the floating one lands at its pos offset by the inset
  // of 5.
  const LayoutCase cases[] = {
      {"the remainder of the share goes to the last stretchable child",
       L"",
       {0, 0, 200, 100},
       {L"height=\"30\"", L"", L"", L""},
       {{0, 0, 200, 30}, {0, 30, 200, 53}, {0, 53, 200, 76}, {0, 76, 200, 100}}},
      {"child padding separates fixed children, from the content top",
       L"childpadding=\"5\" inset=\"0,4,0,0\"",
       {10, 20, 110, 120},
       {L"height=\"10\"", L"height=\"10\"", L"height=\"10\""},
       {{10, 24, 110, 34}, {10, 39, 110, 49}, {10, 54, 110, 64}}},
      {"padding and child padding count as fixed before the share",
       L"childpadding=\"4\"",
       {0, 0, 100, 100},
       {L"padding=\"0,10,0,6\"", L"", L"height=\"20\""},
       {{0, 10, 100, 38}, {0, 48, 100, 76}, {0, 80, 100, 100}}},
      {"left alignment starts after the left padding",
       L"",
       {0, 0, 200, 100},
       {L"width=\"50\" height=\"10\" padding=\"10,0,0,0\""},
       {{10, 0, 60, 10}}},
      {"centre alignment ignores the padding",
       L"childalign=\"center\"",
       {0, 0, 200, 100},
       {L"width=\"50\" height=\"10\" padding=\"10,0,0,0\""},
       {{75, 0, 125, 10}}},
      {"right alignment ends before the right padding",
       L"childalign=\"right\"",
       {0, 0, 200, 100},
       {L"width=\"50\" height=\"10\" padding=\"0,0,10,0\""},
       {{140, 0, 190, 10}}},
      {"without a fixed width a child fills the width less its padding",
       L"",
       {0, 0, 200, 100},
       {L"height=\"10\" padding=\"5,0,15,0\""},
       {{5, 0, 185, 10}}},
      {"minimum and maximum heights bound the stretchable share",
       L"",
       {0, 0, 200, 100},
       {L"maxheight=\"20\"", L"minheight=\"60\"", L""},
       {{0, 0, 200, 20}, {0, 20, 200, 80}, {0, 80, 200, 100}}},
      {"limits bound fixed sizes and the available width",
       L"",
       {0, 0, 200, 100},
       {L"height=\"50\" maxheight=\"40\"", L"height=\"10\" width=\"300\"",
        L"height=\"10\" width=\"100\" minwidth=\"250\""},
       {{0, 0, 200, 40}, {0, 40, 200, 50}, {0, 50, 250, 60}}},
      {"fixed children taller than the layout leave the stretchable one no height",
       L"",
       {0, 0, 100, 100},
       {L"height=\"80\"", L"", L"height=\"40\""},
       {{0, 0, 100, 80}, {0, 80, 100, 80}, {0, 80, 100, 120}}},
      {"a child sized by its content keeps its height",
       L"",
       {0, 0, 100, 100},
       {L"measured", L""},
       {{0, 0, 100, 20}, {0, 20, 100, 100}}},
      {"hidden children take no room; floating ones sit at their position",
       L"inset=\"5,5,5,5\"",
       {0, 0, 110, 110},
       {L"height=\"30\" visible=\"false\"", L"float=\"true\" pos=\"10,20,40,30\"", L""},
       {{0, 0, 0, 0}, {15, 25, 45, 35}, {5, 5, 105, 105}}},
  };
  // A new layout per case, so attributes and children from one case never carry into the next.
  for (const auto& c : cases) {
    CVerticalLayoutUI layout;
    CheckLayout(layout, c);
  }
}

// Worked cases. "pos=0,0,229,0" gives a width of 229 and, with no height, the full 50. At 101
// wide, three child paddings of 2 and the fixed 10 leave 85: 28 each, with 1 more for the third
// stretchable child (60–89). For vcenter, (50 − 20) / 2 = 15; for bottom alignment, 50 − 5 − 20 =
// 25. Under a top inset of 10, a height of 60 stops at the layout's bottom edge (14–50), while
// maxheight 12 and minheight 9 bound the others.
TEST(HorizontalLayoutTest, PlacesChildren) {
  const LayoutCase cases[] = {
      {"a child with only a fixed width gets the full height",
       L"",
       {0, 0, 300, 50},
       {L"pos=\"0,0,229,0\"", L""},
       {{0, 0, 229, 50}, {229, 0, 300, 50}}},
      {"the remainder of the share goes to the last stretchable child",
       L"childpadding=\"2\"",
       {0, 0, 101, 40},
       {L"", L"", L"", L"width=\"10\""},
       {{0, 0, 28, 40}, {30, 0, 58, 40}, {60, 0, 89, 40}, {91, 0, 101, 40}}},
      {"fixed children wider than the layout leave the stretchable one no width",
       L"",
       {0, 0, 300, 50},
       {L"width=\"200\"", L"", L"width=\"200\""},
       {{0, 0, 200, 50}, {200, 0, 200, 50}, {200, 0, 400, 50}}},
      {"a child sized by its content still stretches without a fixed width",
       L"",
       {0, 0, 300, 50},
       {L"measured", L"width=\"100\""},
       {{0, 0, 200, 50}, {200, 0, 300, 50}}},
      {"vertical centre ignores the padding",
       L"childvalign=\"vcenter\"",
       {0, 0, 100, 50},
       {L"width=\"10\" height=\"20\" padding=\"0,8,0,0\""},
       {{0, 15, 10, 35}}},
      {"bottom alignment ends above the bottom padding",
       L"childvalign=\"bottom\"",
       {0, 0, 100, 50},
       {L"width=\"10\" height=\"20\" padding=\"0,0,0,5\""},
       {{0, 25, 10, 45}}},
      {"top alignment starts below the top padding; heights keep their limits",
       L"inset=\"0,10,0,0\"",
       {0, 0, 100, 50},
       {L"width=\"10\" height=\"60\" padding=\"3,4,0,0\"", L"width=\"10\" maxheight=\"12\"",
        L"width=\"10\" height=\"5\" minheight=\"9\""},
       {{3, 14, 13, 50}, {13, 10, 23, 22}, {23, 10, 33, 19}}},
      {"minimum and maximum widths bound the stretchable share",
       L"",
       {0, 0, 100, 10},
       {L"maxwidth=\"20\"", L"minwidth=\"60\"", L""},
       {{0, 0, 20, 10}, {20, 0, 80, 10}, {80, 0, 100, 10}}},
  };
  for (const auto& c : cases) {
    CHorizontalLayoutUI layout;
    CheckLayout(layout, c);
  }
}

// Collects what the manager delivers to its windows.
class RecordingNotifier : public SkinUI::INotifyUI {
 public:
  // Copies every notification, of any type, in delivery order.
  void Notify(SkinUI::TSkinNotify& msg) override { seen.push_back(msg); }
  std::vector<SkinUI::TSkinNotify> seen;
};

// A tab layout of four pages in a manager, laid out in 300 x 200 with an inset of 10.
class TabLayoutTest : public testing::Test {
 protected:
  // Pages are added before the tab is attached, the notifier is registered before attaching, and
  // SetPos comes last, so all four pages are placed against the inset content rectangle
  // {10,10,290,190}. A failed ASSERT here ends the test before its body runs.
  void SetUp() override {
    auto tab = std::make_unique<CTabLayoutUI>();
    // A raw pointer is kept because AttachDialog takes ownership of the tab.
    tab_ = tab.get();
    tab_->SetInset({10, 10, 10, 10});
    for (int i = 0; i < 4; ++i)
      tab_->Add(NewPage(i));
    manager_.AddNotifier(&notifier_);
    ASSERT_TRUE(manager_.AttachDialog(std::move(tab)));
    tab_->SetPos({0, 0, 300, 200});
  }

  // Pages are named "pageN" so Page() can find them by name through the manager, including pages
  // added later with AddAt.
  static std::unique_ptr<CControlUI> NewPage(int number) {
    auto page = std::make_unique<CContainerUI>();
    page->SetName(L"page" + std::to_wstring(number));
    return page;
  }

  // The lookup goes through the manager rather than the tab, so its result can be compared with
  // what GetFocus returns.
  CControlUI* Page(int number) const {
    return manager_.FindControl(L"page" + std::to_wstring(number));
  }

  // The names of the visible pages, in order.
  std::vector<std::wstring> VisiblePages() const {
    std::vector<std::wstring> names;
    // Walks the pages in index order, so the result also shows where the visible page sits among
    // the others.
    for (int i = 0; i < tab_->GetCount(); ++i) {
      if (tab_->GetItemAt(i)->IsVisible())
        names.push_back(tab_->GetItemAt(i)->GetName());
    }
    return names;
  }

  SkinUI::CSkinManagerUI manager_;
  RecordingNotifier notifier_;
  CTabLayoutUI* tab_ = nullptr;
};

using Names = std::vector<std::wstring>;

// With no selection made, the first page is current and fills the tab's content rectangle exactly.
TEST_F(TabLayoutTest, ShowsTheFirstPageOverTheContent) {
  EXPECT_EQ(tab_->GetCurSel(), 0);
  EXPECT_EQ(VisiblePages(), Names{L"page0"});
  EXPECT_EQ(Show(Page(0)->GetPos()), Show({10, 10, 290, 190}));
}

// Indexes 4 (one past the last page) and -1 are rejected, leave the selection at 0 and notify
// nothing.
TEST_F(TabLayoutTest, SelectingShowsAndFocusesOnePageAndNotifies) {
  EXPECT_FALSE(tab_->SelectItem(4));
  EXPECT_FALSE(tab_->SelectItem(-1));
  EXPECT_EQ(tab_->GetCurSel(), 0);
  EXPECT_TRUE(notifier_.seen.empty());

  ASSERT_TRUE(tab_->SelectItem(2));
  EXPECT_EQ(tab_->GetCurSel(), 2);
  EXPECT_EQ(VisiblePages(), Names{L"page2"});
  EXPECT_EQ(manager_.GetFocus(), Page(2));
  EXPECT_EQ(Show(Page(2)->GetPos()), Show({10, 10, 290, 190}));
  // Only "tabselect" messages are counted, because the notifier records every type the manager
  // delivers.
  std::vector<SkinUI::TSkinNotify> tabSelects;
  for (const auto& msg : notifier_.seen) {
    if (msg.type == L"tabselect")
      tabSelects.push_back(msg);
  }
  ASSERT_EQ(tabSelects.size(), 1u);
  EXPECT_EQ(tabSelects[0].sender, tab_);
  // wParam carries the newly selected index.
  EXPECT_EQ(tabSelects[0].wParam, 2u);
  EXPECT_EQ(tabSelects[0].lParam, 0);

  // The current page again, or without notification: no "tabselect".
  notifier_.seen.clear();
  // Selecting the current page again still returns true; passing false switches to page 3
  // silently.
  EXPECT_TRUE(tab_->SelectItem(2));
  EXPECT_TRUE(tab_->SelectItem(3, false));
  EXPECT_EQ(VisiblePages(), Names{L"page3"});
  for (const auto& msg : notifier_.seen)
    EXPECT_NE(msg.type, L"tabselect");
}

// Setting "selectedid" behaves like SelectItem with notification on.
TEST_F(TabLayoutTest, SelectedIdAttributeSelectsWithNotification) {
  tab_->SetAttribute(L"selectedid", L"3");
  EXPECT_EQ(tab_->GetCurSel(), 3);
  ASSERT_FALSE(notifier_.seen.empty());
  EXPECT_EQ(notifier_.seen.back().type, L"tabselect");
  EXPECT_EQ(notifier_.seen.back().wParam, 3u);
}

// Trace: with page2 at index 2, inserting page4 at 0 moves it to 3, and inserting page5 at 3 (its
// own index) moves it to 4. Removing page4 brings it back to 3. After page2 itself is removed,
// index 0 (page0) is selected. After RemoveAll the selection is -1; adding a hidden page keeps it
// at -1, and the next visible page added (page8, at index 1) becomes selected.
TEST_F(TabLayoutTest, AddingAndRemovingKeepsTheSelectedPage) {
  ASSERT_TRUE(tab_->SelectItem(2));
  // Inserted before the selected page (and at its index): the same page stays selected.
  ASSERT_TRUE(tab_->AddAt(NewPage(4), 0));
  ASSERT_TRUE(tab_->AddAt(NewPage(5), 3));
  EXPECT_EQ(tab_->GetCurSel(), 4);
  EXPECT_EQ(tab_->GetItemAt(4), Page(2));
  // Added after it: hidden.
  ASSERT_TRUE(tab_->Add(NewPage(6)));
  EXPECT_EQ(VisiblePages(), Names{L"page2"});
  // Removing a page before it moves its index down.
  ASSERT_TRUE(tab_->Remove(Page(4)));
  EXPECT_EQ(tab_->GetCurSel(), 3);
  EXPECT_EQ(tab_->GetItemAt(3), Page(2));
  // Removing the selected page selects page 0, placed at once.
  ASSERT_TRUE(tab_->Remove(Page(2)));
  EXPECT_EQ(tab_->GetCurSel(), 0);
  EXPECT_EQ(VisiblePages(), Names{L"page0"});
  EXPECT_EQ(Show(Page(0)->GetPos()), Show({10, 10, 290, 190}));
  // Nothing left: none selected, and the next visible page is selected.
  tab_->RemoveAll();
  EXPECT_EQ(tab_->GetCurSel(), -1);
  EXPECT_FALSE(tab_->SelectItem(0));
  auto hidden = NewPage(7);
  hidden->SetVisible(false);
  ASSERT_TRUE(tab_->Add(std::move(hidden)));
  EXPECT_EQ(tab_->GetCurSel(), -1);
  ASSERT_TRUE(tab_->Add(NewPage(8)));
  EXPECT_EQ(tab_->GetCurSel(), 1);
  EXPECT_EQ(VisiblePages(), Names{L"page8"});
}

// Against the content rectangle {10,10,290,190}: padding 5,6,7,8 gives 15,16,283,182. A fixed 100
// x 50 sits at the top left. Max sizes cap a page that would otherwise fill the area. A minwidth
// of 400 overrides the width of 10 and runs past the tab to 410, while the height still fills to
// 190.
TEST_F(TabLayoutTest, PageKeepsItsPaddingAndLimits) {
  const struct {
    const char* what;
    std::wstring attributes;
    Rect expected;
  } cases[] = {
      {"padding", L"padding=\"5,6,7,8\"", {15, 16, 283, 182}},
      {"fixed size", L"width=\"100\" height=\"50\"", {10, 10, 110, 60}},
      {"maximum size", L"maxwidth=\"120\" maxheight=\"70\"", {10, 10, 130, 80}},
      {"minimum size", L"width=\"10\" minwidth=\"400\"", {10, 10, 410, 190}},
  };
  // Each page is inserted at 0, selected and removed again, so every case starts from the
  // four-page fixture.
  for (const auto& c : cases) {
    auto page = std::make_unique<CControlUI>();
    page->ApplyAttributeList(c.attributes);
    CControlUI* added = page.get();
    ASSERT_TRUE(tab_->AddAt(std::move(page), 0));
    ASSERT_TRUE(tab_->SelectItem(0));
    EXPECT_EQ(Show(added->GetPos()), Show(c.expected)) << c.what;
    tab_->Remove(added);
  }
}

// A window's tree as the skins build it: a tool bar over a tab layout in a vertical
// layout, laid out by the manager when it paints. Only the selected page shows.
TEST(NestedLayoutTest, PaintsTheLaidOutTree) {
  // The background colour is set before the attributes, so an attribute list may still override
  // it.
  auto Colour = [](uint32_t colour, const std::wstring& attributes = L"") {
    auto control = std::make_unique<CContainerUI>();
    control->SetBkColor(colour);
    control->ApplyAttributeList(attributes);
    return control;
  };
  // Worked layout in 320 x 200: the root inset of 10 leaves x 10–310 and y 10–190. The bar is 40
  // high (y 10–50). Its fixed children take 60 each plus two gaps of 10, leaving 300 − 140 = 160
  // for the middle one (x 80–240). The last child spans x 250–310 and is only 20 high (y 10–30).
  // The tab starts after the root's child padding, at y 60, and page 1's padding shrinks it to x
  // 30–290, y 70–180.
  auto bar = std::make_unique<CHorizontalLayoutUI>();
  bar->ApplyAttributeList(L"height=\"40\" childpadding=\"10\"");
  bar->Add(Colour(0xFFFF0000, L"width=\"60\""));
  bar->Add(Colour(0xFF00FF00));
  bar->Add(Colour(0xFF0000FF, L"width=\"60\" height=\"20\""));
  auto tab = std::make_unique<CTabLayoutUI>();
  CTabLayoutUI* tabs = tab.get();
  tab->Add(Colour(0xFFFF00FF));
  tab->Add(Colour(0xFFFFFF00, L"padding=\"20,10,20,10\""));
  tab->Add(Colour(0xFF00FFFF));
  auto root = std::make_unique<CVerticalLayoutUI>();
  root->ApplyAttributeList(L"inset=\"10,10,10,10\" childpadding=\"10\" bkcolor=\"#FF808080\"");
  root->Add(std::move(bar));
  root->Add(std::move(tab));
  SkinUI::CSkinManagerUI manager;
  ASSERT_TRUE(manager.AttachDialog(std::move(root)));
  ASSERT_TRUE(tabs->SelectItem(1));

  // The context lives in an inner scope, so it is destroyed before the surface's pixels are read.
  SkinUI::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 200));
  {
    SkinUI::ContextPtr cr(cairo_create(surface.get()));
    manager.Paint(cr.get(), {0, 0, 320, 200});
  }
  // Cairo requires a flush before the image data is accessed directly.
  cairo_surface_flush(surface.get());
  // Each row starts at y times the stride, which cairo may pad beyond width times 4. ARGB32 pixels
  // are read as native 32-bit words; every colour here is opaque, so premultiplication leaves the
  // values unchanged.
  const auto pixel = [&surface](int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                               y * cairo_image_surface_get_stride(surface.get());
    return reinterpret_cast<const uint32_t*>(row)[x];
  };
  const struct {
    int x, y;
    uint32_t colour;
  } probes[] = {
      {5, 5, 0xFF808080},      // the root's inset
      {10, 10, 0xFFFF0000},    // the bar's first child
      {69, 49, 0xFFFF0000},    // ... to its corner
      {75, 30, 0xFF808080},    // the bar's child padding
      {80, 10, 0xFF00FF00},    // the stretchable child
      {239, 49, 0xFF00FF00},   // ... up to the gap before the last one
      {250, 29, 0xFF0000FF},   // the last child, 20 high
      {250, 30, 0xFF808080},   // ... and nothing below it
      {29, 69, 0xFF808080},    // the selected page's padding
      {30, 70, 0xFFFFFF00},    // the selected page
      {289, 179, 0xFFFFFF00},  // ... to its far corner
      {290, 180, 0xFF808080},
  };
  // Probes sit on both sides of each edge derived above, e.g. 69,49 inside the red child's corner
  // and 290,180 just past the page.
  for (const auto& p : probes)
    EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

}  // namespace
