// The keyboard in a skinned window: the Tab order, the focus mark, and the keys of the combo
// box, on headless windows with skins built from markup.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/controls/combo.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "tests/skin/build_window.h"

namespace {

using SkinUI::CControlUI;
namespace headless = platform::headless;

// Every kind of control, some of them out of the Tab order: a label, a progress bar and
// containers take no input; hidden, disabled and keyboard="false" controls are passed
// over, and so is everything on a hidden page and in a hidden container.
constexpr char kSkin[] = R"(<Window size="300,400">
  <VerticalLayout bkcolor="#FFFFFFFF" inset="20,20,20,20">
    <Label name="label" text="a" height="20" />
    <Button name="first" height="20" />
    <HorizontalLayout height="20" visible="false"><Button name="inHidden" /></HorizontalLayout>
    <Button name="hidden" height="20" visible="false" />
    <Button name="disabled" height="20" enabled="false" />
    <Button name="noKeys" height="20" keyboard="false" />
    <Edit name="field" height="20" />
    <CheckBox name="check" height="20" />
    <Combo name="combo" height="20">
      <ListLabelElement text="one" /><ListLabelElement text="two" />
      <ListLabelElement text="three" />
    </Combo>
    <TabLayout height="30">
      <HorizontalLayout><Button name="onPage" /></HorizontalLayout>
      <HorizontalLayout><Button name="onHiddenPage" /></HorizontalLayout>
    </TabLayout>
    <Progress name="bar" height="10" />
  </VerticalLayout>
</Window>)";

class Keyboard : public testing::Test, public SkinUI::INotifyUI {
 protected:
  void SetUp() override {
    SkinUI::CSkinBuilder builder;
    std::unique_ptr<CControlUI> root =
        builder.Create(platform::Utf8ToWide(kSkin), nullptr, &window_.manager());
    ASSERT_NE(root, nullptr);
    window_.Show(std::move(root));
    window_.manager().AddNotifier(this);
    window_.Frame();
  }
  void TearDown() override { window_.manager().RemoveNotifier(this); }

  void Notify(SkinUI::TSkinNotify& msg) override {
    if (msg.type == L"click" || msg.type == L"itemselect")
      notes_.push_back(msg.type + L":" + msg.sender->GetName());
  }

  CControlUI* Control(const wchar_t* name) { return window_.manager().FindControl(name); }
  std::string FocusName() {
    CControlUI* focus = window_.manager().GetFocus();
    return focus != nullptr ? platform::WideToUtf8(focus->GetName()) : "(none)";
  }
  void Press(uint32_t key) {
    headless::PressKey(window_.window(), key);
    headless::RunUntilIdle();
  }
  void ShiftTab() {
    headless::KeyDown(window_.window(), platform::kVkShift);
    headless::PressKey(window_.window(), platform::kVkTab);
    headless::KeyUp(window_.window(), platform::kVkShift);
    headless::RunUntilIdle();
  }
  // The 0xAARRGGBB pixel at `pt` of a fresh frame.
  uint32_t Pixel(platform::Point pt) {
    platform::SurfacePtr frame = window_.Frame();
    cairo_surface_flush(frame.get());
    const unsigned char* data = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    return reinterpret_cast<const uint32_t*>(data + pt.y * stride)[pt.x];
  }

  SkinTest::BuildWindow window_;
  std::vector<std::wstring> notes_;
};

TEST_F(Keyboard, TabGoesThroughTheControlsThatTakeInputInTheSkinsOrderAndWraps) {
  const std::vector<std::string> order = {"first", "field", "check", "combo", "onPage"};
  for (size_t round = 0; round < 2; ++round) {
    for (const std::string& name : order) {
      Press(platform::kVkTab);
      EXPECT_EQ(FocusName(), name) << "round " << round;
    }
  }
  // Backwards from the first stop wraps to the last.
  Press(platform::kVkTab);
  ASSERT_EQ(FocusName(), "first");
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    ShiftTab();
    EXPECT_EQ(FocusName(), *it);
  }
  // A control that comes into view joins the order where the skin has it.
  Control(L"hidden")->SetVisible(true);
  window_.Frame();
  Control(L"first")->SetFocus();
  Press(platform::kVkTab);
  EXPECT_EQ(FocusName(), "hidden");
}

TEST_F(Keyboard, TabLeavesTheFieldAndTypesNothingIntoIt) {
  Control(L"field")->SetFocus();
  headless::TypeText(window_.window(), L"ab");
  Press(platform::kVkTab);
  EXPECT_EQ(FocusName(), "check");
  EXPECT_EQ(Control(L"field")->GetText(), L"ab");
}

TEST_F(Keyboard, EnterAndSpaceActivateTheFocusedButtonOrCheckBox) {
  Control(L"first")->SetFocus();
  Press(platform::kVkReturn);
  Press(platform::kVkTab);  // the field
  Press(platform::kVkTab);  // the check box
  Press(platform::kVkSpace);
  EXPECT_EQ(notes_, (std::vector<std::wstring>{L"click:first", L"click:check"}));
}

// The mark shows once keys are used and hides with a mouse press. It lies around the
// control, where a parent that fits the control tightly would clip it: it must show all
// the same.
TEST_F(Keyboard, TheFocusMarkShowsAfterKeysAroundTheControlAndHidesAfterAClick) {
  CControlUI* button = Control(L"onPage");  // its page is exactly as tall as it
  const platform::Rect rc = button->GetPos();
  const platform::Point left{rc.left - 2, (rc.top + rc.bottom) / 2};
  const platform::Point above{(rc.left + rc.right) / 2, rc.top - 2};
  const uint32_t plain = Pixel(above);
  ASSERT_NE(plain, CControlUI::kFocusMarkColor);

  button->SetFocus();  // the program's focus alone shows nothing
  EXPECT_EQ(Pixel(above), plain);
  ShiftTab();  // to the combo box
  Press(platform::kVkTab);
  ASSERT_EQ(FocusName(), "onPage");
  EXPECT_EQ(Pixel(left), CControlUI::kFocusMarkColor);
  EXPECT_EQ(Pixel(above), CControlUI::kFocusMarkColor) << "clipped by the page";

  // Tab takes the mark along: the old place is clean again.
  Press(platform::kVkTab);
  EXPECT_EQ(Pixel(above), plain);
  const platform::Rect first = Control(L"first")->GetPos();
  EXPECT_EQ(Pixel({first.left + 20, first.top - 2}), CControlUI::kFocusMarkColor);

  headless::Click(window_.window(), {first.left + 20, (first.top + first.bottom) / 2});
  headless::RunUntilIdle();
  EXPECT_EQ(FocusName(), "first");
  EXPECT_NE(Pixel({first.left + 20, first.top - 2}), CControlUI::kFocusMarkColor);
  EXPECT_FALSE(window_.manager().IsFocusMarkShown());

  // A disabled control shows no mark even while it keeps the focus.
  Press(platform::kVkTab);
  Control(L"field")->SetEnabled(false);
  const platform::Rect field = Control(L"field")->GetPos();
  EXPECT_NE(Pixel({field.left + 20, field.top - 2}), CControlUI::kFocusMarkColor);
}

// Closed, the arrows choose at once; Alt+Down (and Space, Enter) open the list, where the
// arrows move, Enter picks and Escape or Alt+Up close it.
TEST_F(Keyboard, TheComboBoxAnswersTheArrowsAndAltDown) {
  auto* combo = dynamic_cast<SkinUI::CComboUI*>(Control(L"combo"));
  ASSERT_NE(combo, nullptr);
  combo->SetFocus();
  Press(platform::kVkDown);
  EXPECT_EQ(combo->GetCurSel(), 0);
  Press(platform::kVkDown);
  Press(platform::kVkDown);
  Press(platform::kVkUp);
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(notes_.size(), 4u) << "each move selects at once";
  notes_.clear();

  const auto altKey = [&](uint32_t key) {
    headless::KeyDown(window_.window(), platform::kVkMenu);
    headless::PressKey(window_.window(), key);
    headless::KeyUp(window_.window(), platform::kVkMenu);
    headless::RunUntilIdle();
  };
  altKey(platform::kVkDown);
  ASSERT_TRUE(combo->IsDropped());
  altKey(platform::kVkUp);
  EXPECT_FALSE(combo->IsDropped());

  altKey(platform::kVkDown);
  ASSERT_TRUE(combo->IsDropped());
  Press(platform::kVkDown);
  EXPECT_EQ(combo->GetCurSel(), 1) << "moving in the open list chooses nothing yet";
  Press(platform::kVkReturn);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(notes_, (std::vector<std::wstring>{L"itemselect:combo"}));

  Press(platform::kVkSpace);
  ASSERT_TRUE(combo->IsDropped());
  Press(platform::kVkUp);
  Press(platform::kVkEscape);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 2) << "Escape keeps the selection";
  EXPECT_EQ(FocusName(), "combo");
}

}  // namespace
