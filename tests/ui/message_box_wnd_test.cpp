/*
 * Tests the skinned message box: CMessageBoxWnd::Open builds a dialog from a skin in the language
 * skin archive, and ShowMessageBox runs that dialog modally over an owner and returns its answer.
 * The fixture runs on headless windows, with an owner window opened at a known place, and records
 * skin build failures instead of letting them end the test. A test that must act inside the modal
 * loop first queues a step with owner_.Later, then calls ShowMessageBox. The queued step finds the
 * dialog through the focus and ends it with a click or a key. The expected answers are 0 for
 * okBtn, 1 for cancelBtn, Escape, Alt+F4, a desktop close request or a dialog that could not be
 * built, and 2 for the close button.
 */
#include "ui/message_box_wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_backend.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/control.h"
#include "skin/window/window_impl_base.h"
#include "skin/window/window_styles.h"
#include "tests/test_util.h"
#include "tests/ui/language_skin_window.h"

namespace {

using platform::Point;

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every later position, including the centring check, is measured on this headless screen.
    ASSERT_TRUE(platform::UseHeadlessWindows({1280, 800}));
    test::UseLanguageSkinArchive();
    // A skin that does not build makes its window's creation fail, rather than end the test.
    previousHandler_ = SkinUI::WindowImplBase::SetSkinFailureHandler(
        [this](std::wstring_view text, std::wstring_view) { skinFailures_.emplace_back(text); });
    // The owner must exist before any dialog, because ShowMessageBox disables it and later gives
    // the focus back to it.
    ASSERT_NE(owner_.Open(), nullptr);
    // A fixed owner rectangle gives the centring check a known target.
    platform::MoveWindow(owner_, {200, 150, 800, 550});
    // Drains queued messages so that the owner is shown and laid out before a test begins.
    platform::headless::RunUntilIdle();
  }
  void TearDown() override {
    // Lets the pending messages of closed dialogs run before the failure handler and the skin
    // resources are reset.
    platform::headless::RunUntilIdle();
    SkinUI::WindowImplBase::SetSkinFailureHandler(previousHandler_);
    SkinUI::ResetSkinResources();
  }

  // Where a control of a dialog skin lies (client coordinates), from a dialog of that skin
  // opened and laid out for the purpose.
  static Point Centre(const wchar_t* skin, std::wstring_view name) {
    // The dialog has no owner and no texts, because it is opened only for its layout; its client
    // coordinates match those of any dialog of the same skin.
    const auto dialog = CMessageBoxWnd::Open(nullptr, skin, nullptr, nullptr);
    EXPECT_TRUE(dialog);
    if (!dialog)
      return {};
    // Layout happens in the message loop, so GetPos is only meaningful after the loop has run
    // until idle.
    platform::headless::RunUntilIdle();
    const SkinUI::CControlUI* control = dialog->GetManager().FindControl(name);
    EXPECT_NE(control, nullptr) << platform::WideToUtf8(name);
    if (control == nullptr)
      return {};
    const platform::Rect& rc = control->GetPos();
    // The integer midpoint of the rectangle; for example, left 100 and right 181 give 140.
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }

  // The dialog that a modal loop shows now, laid out.
  static HWND ShownDialog() {
    platform::headless::RunUntilIdle();
    // The running modal loop gives its dialog the focus, so once idle the focused window is that
    // dialog.
    return platform::GetFocus();
  }

  SkinUI::WindowImplBase::SkinFailureHandler previousHandler_;
  std::vector<std::wstring> skinFailures_;
  test::LanguageSkinWindow owner_;
};

// What each way of ending a dialog answers, and the owner around it: disabled while the
// dialog runs, enabled and focused once it is gone.
TEST_F(MessageBoxTest, TheAnswerFollowsHowTheDialogEnded) {
  const struct {
    const char* what;
    const wchar_t* skin;
    std::function<void(HWND dialog)> end;
    int result;
  } cases[] = {
      {"okBtn", L"ExitTipWnd.xml",
       [](HWND d) { platform::headless::Click(d, Centre(L"ExitTipWnd.xml", L"okBtn")); }, 0},
      {"cancelBtn", L"ExitTipWnd.xml",
       [](HWND d) { platform::headless::Click(d, Centre(L"ExitTipWnd.xml", L"cancelBtn")); }, 1},
      {"closebtn", L"ExitTipWnd.xml",
       [](HWND d) { platform::headless::Click(d, Centre(L"ExitTipWnd.xml", L"closebtn")); }, 2},
      {"closebtn of a notice", L"MessageBox2Wnd.xml",
       [](HWND d) { platform::headless::Click(d, Centre(L"MessageBox2Wnd.xml", L"closebtn")); }, 2},
      {"Alt+F4", L"ExitTipWnd.xml",
       [](HWND d) { platform::DeliverInput(d, platform::kWmSysKeyDown, platform::kVkF4, 0); }, 1},
      {"a close request of the desktop", L"MessageBox2Wnd.xml",
       [](HWND d) { platform::DeliverInput(d, platform::kWmSysCommand, platform::kScClose, 0); },
       1},
      // Keys: the first answer has the focus, Tab moves it, Escape answers as cancelBtn.
      {"Escape", L"ExitTipWnd.xml",
       [](HWND d) { platform::headless::PressKey(d, platform::kVkEscape); }, 1},
      {"Escape on a notice", L"MessageBox2Wnd.xml",
       [](HWND d) { platform::headless::PressKey(d, platform::kVkEscape); }, 1},
      {"Enter on the first answer", L"ExitTipWnd.xml",
       [](HWND d) { platform::headless::PressKey(d, platform::kVkReturn); }, 0},
      {"Tab to 否, then Space", L"ExitTipWnd.xml",
       [](HWND d) {
         platform::headless::PressKey(d, platform::kVkTab);
         platform::headless::PressKey(d, platform::kVkSpace);
       },
       1},
      {"Tab twice, round to the close button, then Enter", L"ExitTipWnd.xml",
       [](HWND d) {
         platform::headless::PressKey(d, platform::kVkTab);
         platform::headless::PressKey(d, platform::kVkTab);
         platform::headless::PressKey(d, platform::kVkReturn);
       },
       2},
      {"Enter on a notice's only button", L"MessageBox2Wnd.xml",
       [](HWND d) { platform::headless::PressKey(d, platform::kVkReturn); }, 2},
  };
  // Each case runs its own modal loop from start to end.
  for (const auto& c : cases) {
    std::optional<bool> ownerEnabledInside;
    HWND dialog = nullptr;
    // ShowMessageBox returns only after the dialog ends, so the step that ends it must be queued
    // beforehand; the queued step then runs from inside the modal loop.
    owner_.Later([&] {
      dialog = ShownDialog();
      ownerEnabledInside = platform::IsWindowEnabled(owner_);
      // Inside a callback, Centre opens and lays out a separate unowned dialog of the same skin,
      // and its client-relative point is then clicked on the modal one.
      c.end(dialog);
    });
    EXPECT_EQ(ShowMessageBox(owner_, c.skin, L"text", L"caption"), c.result) << c.what;
    ASSERT_NE(dialog, nullptr) << c.what;
    EXPECT_NE(dialog, owner_.GetHWND()) << c.what;
    // When ShowMessageBox returns, the dialog window no longer exists.
    EXPECT_FALSE(platform::IsWindow(dialog)) << c.what;
    // Comparing with false, rather than testing the optional directly, also fails when the queued
    // step never ran and left the value empty.
    EXPECT_EQ(ownerEnabledInside, false) << c.what;
    EXPECT_TRUE(platform::IsWindowEnabled(owner_)) << c.what;
    EXPECT_EQ(platform::GetFocus(), owner_.GetHWND()) << c.what;
  }
}

// A text and a caption land in the labels a skin has, and only there.
TEST_F(MessageBoxTest, TextAndCaptionShowWhereTheSkinHasTheirLabels) {
  const struct {
    const wchar_t* skin;
    const wchar_t* text;
    const wchar_t* caption;
    std::map<std::wstring, std::wstring> labels;  // name -> text; absent: no such label
  } cases[] = {
      {L"MessageBox2Wnd.xml",
       L"无效路径",
       L"温馨提示",
       {{L"textLbl", L"无效路径"}, {L"captionLbl", L"温馨提示"}}},
      {L"MessageBox2Wnd.xml",
       nullptr,
       L"温馨提示",
       {{L"textLbl", L""}, {L"captionLbl", L"温馨提示"}}},
      {L"MessageBox2Wnd.xml",
       L"安装失败",
       nullptr,
       {{L"textLbl", L"安装失败"}, {L"captionLbl", L""}}},
      {L"TextOnlyWnd.xml", L"安装失败", L"温馨提示", {{L"textLbl", L"安装失败"}}},
      {L"ExitTipWnd.xml", L"ignored", L"ignored", {}},
  };
  for (const auto& c : cases) {
    const std::string what = platform::WideToUtf8(c.skin);
    const auto dialog = CMessageBoxWnd::Open(owner_, c.skin, c.text, c.caption);
    ASSERT_TRUE(dialog) << what;
    for (const wchar_t* name : {L"textLbl", L"captionLbl"}) {
      const SkinUI::CControlUI* label = dialog->GetManager().FindControl(name);
      const auto expected = c.labels.find(name);
      // A label must be present exactly when the table lists it, so text placed into a label the
      // skin lacks would fail here.
      ASSERT_EQ(label != nullptr, expected != c.labels.end()) << what;
      if (label != nullptr) {
        // A null text or caption leaves its label empty.
        EXPECT_EQ(label->GetText(), expected->second) << what;
      }
    }
    // The skin's own texts stay as they were.
    if (const SkinUI::CControlUI* ok = dialog->GetManager().FindControl(L"okBtn")) {
      EXPECT_EQ(ok->GetText(), L"是") << what;
    }
  }
}

// The dialog is created over its owner, centred, without caption bits, and answers 1 until
// something is clicked.
TEST_F(MessageBoxTest, OpensCentredOverTheOwnerWithTheDialogStyle) {
  const auto dialog = CMessageBoxWnd::Open(owner_, L"InstalledPathTip.xml", nullptr, nullptr);
  // The archive has no InstalledPathTip.xml, so Open yields nothing and the handler records
  // exactly one failure.
  EXPECT_FALSE(dialog) << "a skin the archive lacks";
  EXPECT_EQ(skinFailures_.size(), 1u);

  const auto shown = CMessageBoxWnd::Open(owner_, L"MessageBox2Wnd.xml", nullptr, nullptr);
  ASSERT_TRUE(shown);
  // Before any input, the answer is 1, which is the same answer as a cancel.
  EXPECT_EQ(shown->GetResult(), 1);
  EXPECT_EQ(platform::GetOwner(*shown), owner_.GetHWND());
  // This client size comes from the skin and not from the owner.
  EXPECT_EQ(platform::GetClientSize(*shown), (platform::Size{360, 180}));
  const platform::Rect outer = platform::GetWindowRect(owner_);
  const platform::Rect inner = platform::GetWindowRect(*shown);
  // The sum of opposite edges is twice the centre, so a tolerance of 1 allows half a pixel of
  // rounding between the two centres.
  EXPECT_NEAR(inner.left + inner.right, outer.left + outer.right, 1);
  EXPECT_NEAR(inner.top + inner.bottom, outer.top + outer.bottom, 1);
  const uint32_t style = shown->GetWindowStyle();
  // The caption and maximize bits must be cleared, and both clip bits must be set.
  EXPECT_EQ(style & (SkinUI::kWsCaption | SkinUI::kWsMaximizeBox), 0u);
  EXPECT_EQ(style & (SkinUI::kWsClipSiblings | SkinUI::kWsClipChildren),
            SkinUI::kWsClipSiblings | SkinUI::kWsClipChildren);
  EXPECT_EQ(shown->GetWindowExStyle() & SkinUI::kWsExTopmost, 0u);
}

TEST_F(MessageBoxTest, TheClassNameIsTheSkinFileUpToItsFirstDot) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"MessageBox2Wnd.xml", L"MessageBox2Wnd"},
      {L"ExitTipWnd.xml", L"ExitTipWnd"},
      {L"a.b.xml", L"a"},
      {L"NoDot", L"NoDot"},
  };
  // The class name is everything before the first dot, or the whole name when it has no dot, as
  // "a.b.xml" to "a" shows.
  for (const auto& [file, name] : cases)
    EXPECT_EQ(CMessageBoxWnd::ClassNameOf(file), name);
}

// A skin that does not build leaves no dialog and the answer 1, with the owner usable.
TEST_F(MessageBoxTest, ADialogThatCannotBeCreatedAnswersOne) {
  // Creation fails, so the answer is the default 1 and no modal loop runs, which leaves the owner
  // enabled.
  EXPECT_EQ(ShowMessageBox(owner_, L"NoSuchWnd.xml", L"text", L"caption"), 1);
  EXPECT_EQ(skinFailures_.size(), 1u);
  EXPECT_TRUE(platform::IsWindowEnabled(owner_));
}

// A dialog opened while another one runs (as a worker record's dialog is) returns first;
// the owner stays disabled until the outer one is gone too.
TEST_F(MessageBoxTest, NestedDialogsReturnInReverseOrder) {
  // Both points are taken before any modal loop starts, because Centre opens dialogs of its own.
  const Point exitOk = Centre(L"ExitTipWnd.xml", L"okBtn");
  const Point noticeClose = Centre(L"MessageBox2Wnd.xml", L"closebtn");
  std::vector<std::string> seen;
  // The outer step runs inside the outer loop and queues the inner step before it opens the inner
  // dialog, so the inner step runs inside the inner loop.
  owner_.Later([&] {
    const HWND outer = ShownDialog();
    owner_.Later([&] {
      const HWND inner = ShownDialog();
      // A focused window different from the outer dialog shows that the inner dialog took the
      // focus.
      seen.push_back(inner != outer ? "inner shown" : "inner not focused");
      platform::headless::Click(inner, exitOk);
    });
    seen.push_back("inner=" +
                   std::to_string(ShowMessageBox(owner_, L"ExitTipWnd.xml", nullptr, nullptr)));
    // Once the inner dialog has returned, the outer dialog is still open and the owner stays
    // disabled.
    seen.push_back(std::string("outer ") + (platform::IsWindow(outer) ? "open" : "gone") +
                   ", owner " + (platform::IsWindowEnabled(owner_) ? "enabled" : "disabled"));
    // Closing the outer dialog with its close button answers 2 and ends the outer loop.
    platform::headless::Click(outer, noticeClose);
  });
  seen.push_back("outer=" + std::to_string(ShowMessageBox(owner_, L"MessageBox2Wnd.xml",
                                                          L"安装失败", L"温馨提示")));
  // The order of these entries shows that the inner dialog returned before the outer one.
  EXPECT_EQ(seen, (std::vector<std::string>{"inner shown", "inner=0", "outer open, owner disabled",
                                            "outer=2"}));
  EXPECT_TRUE(platform::IsWindowEnabled(owner_));
  EXPECT_EQ(platform::GetFocus(), owner_.GetHWND());
}

}  // namespace
