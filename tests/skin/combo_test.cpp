/*
 * Exercises a combo box in a headless window whose messages the fixture hands to one skin manager.
 * SetUp attaches a root container holding a single floating combo at kBox, then lets the first
 * paint lay it out so clicks at window coordinates can hit it. Tests drive the combo either by
 * direct calls (SelectItem, Activate, Add, Remove) or by simulated clicks and keys on the owner or
 * drop window. They then compare the current selection, each item's selected flag, the recorded
 * itemselect notes and whether the drop window still exists. RunUntilIdle after each input lets
 * queued messages and paints finish before anything is checked.
 */
#include "skin/controls/combo.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/controls/combo_drop_window.h"
#include "skin/controls/list_label_element.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"
#include "tests/test_util.h"

namespace {

using SkinUI::CComboUI;
using SkinUI::CListLabelElementUI;

// One recorded itemselect notification. In the expectations below, wParam is the newly selected
// index and lParam the previous one, -1 when nothing was selected; the defaulted equality lets a
// whole vector be compared in one EXPECT_EQ.
struct Note {
  std::wstring type;
  uintptr_t wParam;
  intptr_t lParam;
  friend bool operator==(const Note&, const Note&) = default;
};

// A headless window at (100,100) whose manager holds one combo box at kBox.
class ComboTest : public testing::Test, public platform::WindowProcedure, public SkinUI::INotifyUI {
 protected:
  // In the owner's client coordinates, 200 wide and 30 high, so a click at (100,35) lands inside
  // it; the expectations add the window's 100 offset to reach screen coordinates.
  static constexpr platform::Rect kBox{20, 20, 220, 50};

  void SetUp() override {
    platform::UseHeadlessWindows();
    platform::WindowOptions options;
    options.rect = {100, 100, 500, 400};
    window_ = platform::CreateWindow(this, options);
    ASSERT_NE(window_, nullptr);
    // Registered before any control exists, so every itemselect the combo sends is recorded.
    manager_.AddNotifier(this);
    auto root = std::make_unique<SkinUI::CContainerUI>();
    root_ = root.get();
    manager_.AttachDialog(std::move(root));
    auto combo = std::make_unique<CComboUI>();
    combo_ = combo.get();
    // Floating with a fixed origin and size, so the box stays at kBox whatever the root's layout
    // does.
    combo_->SetFloat(true);
    combo_->SetFixedXY({kBox.left, kBox.top});
    combo_->SetFixedWidth(kBox.Width());
    combo_->SetFixedHeight(kBox.Height());
    root_->Add(std::move(combo));
    platform::ShowWindow(window_, true, true);
    platform::headless::RunUntilIdle();  // the first paint lays the box out
  }

  void TearDown() override {
    // Unregistered first, so nothing reaches notes_ while the window and its controls are
    // destroyed.
    manager_.RemoveNotifier(this);
    platform::DestroyWindow(window_);
    platform::headless::RunUntilIdle();
  }

  // Items are appended in order, so each text's position in the list is its index.
  void AddItems(std::initializer_list<const wchar_t*> texts) {
    for (const wchar_t* text : texts) {
      auto item = std::make_unique<CListLabelElementUI>();
      item->SetText(text);
      combo_->Add(std::move(item));
    }
  }

  CListLabelElementUI* Item(int index) {
    // Null when the child at index is not a list label element, so callers use it only on indices
    // filled with label elements.
    return dynamic_cast<CListLabelElementUI*>(combo_->GetItemAt(index));
  }

  HWND DropWindow() const {
    // Null whenever the combo reports no drop window; tests keep the handle right after opening so
    // they can later check it was destroyed.
    return combo_->GetDropWindow() ? combo_->GetDropWindow()->GetHwnd() : nullptr;
  }

  // The centre of row `index` of the open list, in the list's client coordinates.
  platform::Point RowCentre(int index) {
    // Reads the row's laid-out position from the drop window's own manager, so the list must have
    // been given a RunUntilIdle after opening before this is called.
    const platform::Rect& row =
        combo_->GetDropWindow()->GetManager().GetRoot()->AsContainer()->GetItemAt(index)->GetPos();
    return {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  }

  void Notify(SkinUI::TSkinNotify& msg) override {
    // Only itemselect is kept, so other notifications do not disturb the expected lists.
    if (msg.type == L"itemselect")
      notes_.push_back({msg.type, msg.wParam, msg.lParam});
  }

  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    if (message == platform::kWmCreate)
      manager_.Init(window);
    // Stays 0 for messages the manager leaves unanswered.
    intptr_t result = 0;
    manager_.MessageHandler(message, wParam, lParam, result);
    return result;
  }

  SkinUI::CSkinManagerUI manager_;
  HWND window_ = nullptr;
  SkinUI::CContainerUI* root_ = nullptr;
  CComboUI* combo_ = nullptr;
  std::vector<Note> notes_;
};

TEST_F(ComboTest, SelectingBeyondTheLastItemSelectsTheLast) {
  AddItems({L"zero", L"one", L"two"});
  // Nine is past the three items, so the last index, 2, is taken; lParam -1 in the note shows
  // nothing was selected before.
  EXPECT_TRUE(combo_->SelectItem(9));
  EXPECT_EQ(combo_->GetCurSel(), 2);
  EXPECT_TRUE(Item(2)->IsSelected());
  EXPECT_EQ(notes_, (std::vector<Note>{{L"itemselect", 2, static_cast<intptr_t>(-1)}}));
}

TEST_F(ComboTest, SelectItemFollowsTheSelectionRules) {
  // Each case first resets the selection to start without notification and clears notes_, so only
  // the call under test is recorded.
  struct Case {
    const char* what;
    int start;  // the selection before, -1 for none
    int index;
    bool notify;
    bool result;
    int curSel;
    std::vector<Note> notes;
  };
  // Indices refer to the five items added below: 3 is hidden and 4 is disabled. Index 7 lies past
  // the end and becomes 4, so it fails and clears just as asking for 4 would. Picking the current
  // index returns true but sends nothing.
  const std::vector<Case> cases = {
      {"a plain pick", -1, 1, true, true, 1, {{L"itemselect", 1, -1}}},
      {"another pick", 1, 0, true, true, 0, {{L"itemselect", 0, 1}}},
      {"below 0 fails and clears", 1, -1, true, false, -1, {}},
      {"the same index does nothing", 1, 1, true, true, 1, {}},
      {"the hidden item fails and clears", 0, 3, true, false, -1, {}},
      {"the disabled item fails and clears", 0, 4, true, false, -1, {}},
      {"beyond the last takes the disabled last", 0, 7, true, false, -1, {}},
      {"without notification", 0, 2, false, true, 2, {}},
  };
  AddItems({L"zero", L"one", L"two", L"hidden", L"disabled"});
  Item(3)->SetVisible(false);
  Item(4)->SetEnabled(false);
  for (const Case& c : cases) {
    combo_->SelectItem(c.start, false, false);
    notes_.clear();
    EXPECT_EQ(combo_->SelectItem(c.index, false, c.notify), c.result) << c.what;
    EXPECT_EQ(combo_->GetCurSel(), c.curSel) << c.what;
    EXPECT_EQ(notes_, c.notes) << c.what;
    // Checked after every case: only the item at GetCurSel is selected, and none is when it is -1.
    for (int i = 0; i < combo_->GetCount(); ++i)
      EXPECT_EQ(Item(i)->IsSelected(), i == combo_->GetCurSel()) << c.what << " item " << i;
  }
}

TEST_F(ComboTest, AnEmptyComboSelectsNothing) {
  // With no items even index 0 fails, and Activate refuses to open a list.
  EXPECT_FALSE(combo_->SelectItem(0));
  EXPECT_EQ(combo_->GetCurSel(), -1);
  EXPECT_FALSE(combo_->Activate());
  EXPECT_TRUE(notes_.empty());
}

TEST_F(ComboTest, ItemsKeepTheSelectionAcrossInsertAndRemove) {
  // Trace: a,b, then the selected item at 1 gives a,S,b with curSel 1; c goes to the end;
  // inserting at 0 shifts S to 2; removing item 0 shifts it back to 1; removing item 1, the
  // selected one, leaves none.
  AddItems({L"a", L"b"});
  auto selected = std::make_unique<CListLabelElementUI>();
  selected->SetAttribute(L"selected", L"true");
  combo_->AddAt(std::move(selected), 1);
  EXPECT_EQ(combo_->GetCurSel(), 1);  // taken from the item, without notification
  AddItems({L"c"});
  combo_->AddAt(std::make_unique<CListLabelElementUI>(), 0);
  EXPECT_EQ(combo_->GetCurSel(), 2);
  EXPECT_TRUE(combo_->Remove(Item(0)));
  EXPECT_EQ(combo_->GetCurSel(), 1);
  EXPECT_TRUE(combo_->Remove(Item(1)));
  EXPECT_EQ(combo_->GetCurSel(), -1);
  // A plain control is not accepted as an item.
  EXPECT_FALSE(combo_->Add(std::make_unique<SkinUI::CControlUI>()));
  EXPECT_TRUE(notes_.empty());
}

TEST_F(ComboTest, AClickOpensTheListAndAClickOnARowSelectsIt) {
  AddItems({L"English", L"Deutsch", L"Français"});
  combo_->SelectItem(0, false, false);
  platform::headless::RunUntilIdle();

  // The centre of kBox, so the click reaches the combo.
  platform::headless::Click(window_, {100, 35});
  platform::headless::RunUntilIdle();
  ASSERT_TRUE(combo_->IsDropped());
  const HWND drop = DropWindow();
  ASSERT_TRUE(platform::IsWindowVisible(drop));
  // Under the box, as wide as the box, the focus stays with the owner.
  const platform::Rect dropRect = platform::GetWindowRect(drop);
  // Window origin 100 plus kBox: the list starts at screen (120,150), directly under the box, and
  // is 200 wide.
  EXPECT_EQ(dropRect.left, 100 + kBox.left);
  EXPECT_EQ(dropRect.top, 100 + kBox.bottom);
  EXPECT_EQ(dropRect.Width(), kBox.Width());
  EXPECT_EQ(platform::GetFocus(), window_);
  EXPECT_EQ(manager_.GetFocus(), combo_);
  // A presented frame shows the list window was painted, which RowCentre relies on for row
  // positions.
  ASSERT_NE(platform::headless::PresentedFrame(drop), nullptr);

  platform::headless::Click(drop, RowCentre(2));
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(combo_->IsDropped());
  EXPECT_FALSE(platform::IsWindow(drop));
  EXPECT_EQ(combo_->GetCurSel(), 2);
  // lParam 0 is the selection made at the start of the test without notification.
  EXPECT_EQ(notes_, (std::vector<Note>{{L"itemselect", 2, 0}}));
  EXPECT_EQ(platform::GetFocus(), window_);
  // No window is left holding mouse capture once the list is gone.
  EXPECT_EQ(platform::GetCapture(), nullptr);
}

TEST_F(ComboTest, TheListClosesWithoutAChoice) {
  // Every case opens the list from selection 1 and closes it without choosing a new row. None may
  // change the selection or send itemselect, not even a click on the row already selected.
  AddItems({L"one", L"two", L"three"});
  combo_->SelectItem(1, false, false);
  combo_->SetFocus();
  const struct {
    const char* what;
    std::function<void(HWND drop)> close;
  } cases[] = {
      {"a click outside",
       [this](HWND) {
         platform::headless::Click(window_, {300, 250});
       }},
      {"a click on the box",
       [this](HWND) {
         platform::headless::Click(window_, {100, 35});
       }},
      {"Escape", [this](HWND) { platform::headless::PressKey(window_, platform::kVkEscape); }},
      {"a click on the selected row",
       [this](HWND drop) { platform::headless::Click(drop, RowCentre(1)); }},
      {"the combo hidden", [this](HWND) { combo_->SetVisible(false); }},
  };
  for (const auto& c : cases) {
    // Undoes the previous case's hiding before the list is opened again.
    combo_->SetVisible(true);
    platform::headless::RunUntilIdle();
    ASSERT_TRUE(combo_->Activate()) << c.what;
    const HWND drop = DropWindow();
    // Lets the list lay out so RowCentre has row positions.
    platform::headless::RunUntilIdle();
    c.close(drop);
    platform::headless::RunUntilIdle();
    EXPECT_FALSE(combo_->IsDropped()) << c.what;
    EXPECT_FALSE(platform::IsWindow(drop)) << c.what;
    EXPECT_EQ(combo_->GetCurSel(), 1) << c.what;
  }
  EXPECT_TRUE(notes_.empty());
}

TEST_F(ComboTest, KeysOpenMoveAndChoose) {
  // Item 2 is disabled. Down while closed moves 0 to 1 and notifies {1,0}; Space opens the list;
  // Down moves the hot row from 1 past 2 to 3; Return commits 3 and notifies {3,1}.
  AddItems({L"one", L"two", L"three", L"four"});
  Item(2)->SetEnabled(false);
  combo_->SelectItem(0, false, false);
  combo_->SetFocus();
  platform::headless::PressKey(window_, platform::kVkDown);  // closed: selects the next
  platform::headless::RunUntilIdle();
  EXPECT_EQ(combo_->GetCurSel(), 1);
  platform::headless::PressKey(window_, platform::kVkSpace);
  platform::headless::RunUntilIdle();
  ASSERT_TRUE(combo_->IsDropped());
  platform::headless::PressKey(window_, platform::kVkDown);  // skips the disabled row
  platform::headless::RunUntilIdle();
  EXPECT_EQ(combo_->GetDropWindow()->GetHotIndex(), 3);
  platform::headless::PressKey(window_, platform::kVkReturn);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(combo_->IsDropped());
  EXPECT_EQ(combo_->GetCurSel(), 3);
  EXPECT_EQ(notes_, (std::vector<Note>{{L"itemselect", 1, 0}, {L"itemselect", 3, 1}}));
}

TEST_F(ComboTest, ANotifierMayRemoveTheComboWhileTheListIsInUse) {
  AddItems({L"one", L"two"});
  // The window's handler drops the combo as soon as an item is chosen from the list.
  struct Remover : SkinUI::INotifyUI {
    SkinUI::CContainerUI* root;
    void Notify(SkinUI::TSkinNotify& msg) override {
      if (msg.type == L"itemselect")
        root->Remove(msg.sender);
    }
  } remover;
  remover.root = root_;
  manager_.AddNotifier(&remover);
  ASSERT_TRUE(combo_->Activate());
  const HWND drop = DropWindow();
  platform::headless::RunUntilIdle();
  platform::headless::Click(drop, RowCentre(1));
  platform::headless::RunUntilIdle();
  // remover lives on this stack, so it is unregistered before it goes out of scope.
  manager_.RemoveNotifier(&remover);
  EXPECT_EQ(root_->GetCount(), 0);
  EXPECT_FALSE(platform::IsWindow(drop));
  EXPECT_EQ(notes_, (std::vector<Note>{{L"itemselect", 1, -1}}));
}

TEST_F(ComboTest, DestroyingTheComboClosesItsList) {
  AddItems({L"one", L"two"});
  ASSERT_TRUE(combo_->Activate());
  const HWND drop = DropWindow();
  root_->RemoveAll();
  // Checked before any RunUntilIdle: the list window is gone and capture released as soon as
  // RemoveAll returns.
  EXPECT_FALSE(platform::IsWindow(drop));
  EXPECT_EQ(platform::GetCapture(), nullptr);
}

TEST_F(ComboTest, DestroyingTheOwnerWindowTakesTheListAlong) {
  AddItems({L"one", L"two"});
  ASSERT_TRUE(combo_->Activate());
  const HWND drop = DropWindow();
  manager_.RemoveNotifier(this);
  platform::DestroyWindow(window_);
  // The list window goes with its owner, checked right after DestroyWindow returns, and the combo
  // no longer reports itself dropped.
  EXPECT_FALSE(platform::IsWindow(drop));
  EXPECT_FALSE(combo_->IsDropped());
}

}  // namespace
