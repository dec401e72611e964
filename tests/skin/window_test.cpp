/*
 * Drives skinned windows built from the fixture skins through a headless window system with a 1280
 * x 800 work area. It checks creation, non-client hit testing, size limits, regions, shadows,
 * modal loops, key filtering, centring, failure reporting and painting. TestFrame wraps CSkinFrame
 * to record clicks, InitWindow and final-message calls, and to run a test's hook or close itself
 * when one of two private messages leaves the queue, which lets a test act from inside a modal
 * loop. Most tests open a frame, run the queue until idle so layout and painting finish, inject
 * input, run the queue again and then check. The last test instead starts the previewer program on
 * its own X server and drives it with xdotool.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_backend.h"
#include "platform/window_region.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/combo.h"
#include "skin/core/control.h"
#include "skin/window/skin_frame.h"
#include "skin/window/window_impl_base.h"
#include "skin/window/window_styles.h"
#include "tests/skin/skin_program_env.h"
#include "tests/support/lib/xvfb.h"
#include "tests/test_util.h"

namespace {

using platform::Point;
using platform::Rect;
using SkinUI::CSkinFrame;
using SkinUI::TSkinNotify;

// Posted to run TestFrame::hook when it is dequeued; a post made before ShowModal is handled
// inside that loop.
constexpr uint32_t kWmTestHook = platform::kWmUser + 7;
// Posted: the window closes with wParam as its code when this comes out of the queue.
constexpr uint32_t kWmTestClose = platform::kWmUser + 8;

// A frame of the test skins (tests/fixtures/skins/frame) that records what the framework
// calls, and runs `hook` for kWmTestHook so a test can act inside a modal loop.
class TestFrame : public CSkinFrame {
 public:
  // 147 matches the archive the test program embeds, which the embedded-archive tests below rely
  // on.
  explicit TestFrame(std::wstring skinFile, int resourceType = SkinUI::kResourceFile,
                     int resourceId = 147)
      : CSkinFrame(resourceType, resourceId, L"", std::move(skinFile), L"TestFrame") {}

  // Default position and size let the skin's own size set the client area; the tests treat a null
  // return as a skin that could not be built.
  HWND Open(HWND owner = nullptr) {
    return Create(owner, L"test", SkinUI::kWsVisible | SkinUI::kWsOverlappedWindow, 0,
                  SkinUI::kCwUseDefault, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                  SkinUI::kCwUseDefault);
  }
  SkinUI::CControlUI* Find(std::wstring_view name) { return GetManager().FindControl(name); }
  // The centre of a control, in client coordinates.
  Point Centre(std::wstring_view name) {
    const Rect& rc = Find(name)->GetPos();
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  // Screen coordinates are formed from the window rectangle, which treats the client origin as the
  // window's top-left. The message then returns the hit code for that screen point.
  intptr_t HitTest(Point client) {
    const Rect window = platform::GetWindowRect(GetHWND());
    return SendMessage(platform::kWmNcHitTest, 0,
                       platform::MakeLParam(window.left + client.x, window.top + client.y));
  }
  using CSkinFrame::GetStyle;

  // Names of the clicked senders, in order. A click taken by a notify-table handler never reaches
  // OnClick and is not recorded here.
  std::vector<std::wstring> clicks;
  int initCalls = 0;
  int finalMessages = 0;
  // Run when kWmTestHook is dequeued; while it is empty, that message falls through to CSkinFrame.
  std::function<void()> hook;

 protected:
  // Counted after the base call, so a skin that fails to build leaves initCalls at 0.
  void InitWindow() override {
    CSkinFrame::InitWindow();
    ++initCalls;
  }
  void OnClick(TSkinNotify& msg) override {
    clicks.push_back(msg.sender->GetName());
    CSkinFrame::OnClick(msg);
  }
  void OnFinalMessage(HWND window) override {
    ++finalMessages;
    CSkinFrame::OnFinalMessage(window);
  }
  intptr_t HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                               bool& handled) override {
    // Both test messages are handled only here; any other message goes to the base class with
    // handled untouched. The close code travels in wParam and becomes what ShowModal returns.
    if (message == kWmTestClose) {
      handled = true;
      Close(wParam);
      return 0;
    }
    if (message == kWmTestHook && hook) {
      handled = true;
      hook();
      return 0;
    }
    return CSkinFrame::HandleCustomMessage(message, wParam, lParam, handled);
  }
};

// A skinned window without CSkinFrame's key filter: Escape closes it.
class PlainImplWindow : public SkinUI::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"PlainImplWindow"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"PlainWnd.xml"; }
};

// Each test gets a fresh headless desktop of 1280 x 800 and reads skins from the frame fixture
// folder. Resources are reset at both ends because they are process-wide.
class SkinWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::UseHeadlessWindows({1280, 800}));
    SkinUI::ResetSkinResources();
    SkinUI::SetResourcePath(
        platform::Utf8ToWide(std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/skins/frame/"));
  }
  void TearDown() override {
    // Drains queued messages before the resource settings are cleared.
    platform::headless::RunUntilIdle();
    SkinUI::ResetSkinResources();
  }

  // Opens a frame and lets it lay out and paint.
  static std::unique_ptr<TestFrame> OpenFrame(std::wstring skin, HWND owner = nullptr) {
    auto frame = std::make_unique<TestFrame>(std::move(skin));
    EXPECT_NE(frame->Open(owner), nullptr);
    // Running until idle delivers the create, size and paint messages, so controls have positions
    // before a test reads them.
    platform::headless::RunUntilIdle();
    return frame;
  }
};

// FrameWnd.xml gives a 320 x 200 client area. The frame strips the caption and maximise-box bits
// from the requested overlapped style and adds both clip bits, and its stored style agrees.
TEST_F(SkinWindowTest, CreateBuildsTheSkinAtItsSizeWithoutCaptionBits) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  const HWND window = frame->GetHWND();
  EXPECT_TRUE(platform::IsWindowVisible(window));
  EXPECT_EQ(platform::GetClientSize(window), (platform::Size{320, 200}));
  EXPECT_EQ(frame->initCalls, 1);
  ASSERT_NE(frame->Find(L"closebtn"), nullptr);
  const uint32_t style = frame->GetWindowStyle();
  EXPECT_EQ(style & SkinUI::kWsCaption, 0u);
  EXPECT_EQ(style & SkinUI::kWsMaximizeBox, 0u);
  EXPECT_EQ(style & (SkinUI::kWsClipSiblings | SkinUI::kWsClipChildren),
            SkinUI::kWsClipSiblings | SkinUI::kWsClipChildren);
  EXPECT_EQ(frame->GetStyle() & SkinUI::kWsCaption, 0u);
}

TEST_F(SkinWindowTest, HitTestGivesBordersCaptionAndClientArea) {
  auto frame = OpenFrame(L"FrameWnd.xml");  // 320 x 200, sizebox 4, caption 0,0,0,35
  // The window is 320 x 200, so points span 0..319 and 0..199. With a size box of 4, x below 4 is
  // the left border and x from 316 on is the right; y below 4 is the top and y from 196 on is the
  // bottom, and corners are where two borders meet. Above y 35 is caption, unless a control such
  // as a button lies there, which keeps the point client.
  platform::MoveWindow(frame->GetHWND(), {100, 50, 420, 250});
  platform::headless::RunUntilIdle();
  const Point close = frame->Centre(L"closebtn");
  const Point min = frame->Centre(L"minbtn");
  const struct {
    Point point;
    intptr_t code;
    const char* what;
  } cases[] = {
      {{60, 34}, platform::kHtCaption, "the title label at y 34"},
      {{close.x, 34}, platform::kHtClient, "the close button at y 34"},
      {{min.x, 20}, platform::kHtClient, "the minimise button"},
      {{160, 35}, platform::kHtClient, "just below the caption"},
      {{160, 100}, platform::kHtClient, "the body"},
      {{1, 1}, platform::kHtTopLeft, "top-left corner"},
      {{318, 2}, platform::kHtTopRight, "top-right corner"},
      {{160, 3}, platform::kHtTop, "top edge"},
      {{2, 197}, platform::kHtBottomLeft, "bottom-left corner"},
      {{316, 199}, platform::kHtBottomRight, "bottom-right corner"},
      {{160, 196}, platform::kHtBottom, "bottom edge"},
      {{3, 100}, platform::kHtLeft, "left edge"},
      {{319, 100}, platform::kHtRight, "right edge"},
      {{4, 20}, platform::kHtCaption, "first column inside the left border"},
      {{315, 100}, platform::kHtClient, "last column inside the right border"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frame->HitTest(c.point), c.code) << c.what;
}

TEST_F(SkinWindowTest, MaximisedWindowHasNoResizeBorders) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  platform::MaximizeWindow(frame->GetHWND());
  platform::headless::RunUntilIdle();
  const platform::Size size = platform::GetClientSize(frame->GetHWND());
  // Maximised, the size box no longer applies: the very corner is caption and the edges are
  // client.
  EXPECT_EQ(frame->HitTest({1, 1}), platform::kHtCaption);
  EXPECT_EQ(frame->HitTest({size.cx - 1, size.cy / 2}), platform::kHtClient);
  EXPECT_EQ(frame->HitTest({size.cx / 2, size.cy - 1}), platform::kHtClient);
}

// The skin's "mininfo" and "maxinfo" (each size left at 0 keeps its default) and the work
// area bound what the pointer makes of the window; maximising fills the work area.
TEST_F(SkinWindowTest, MinMaxInfoBoundsResizingAndMaximising) {
  // In the inline skin, a minimum height of 0 keeps the default, which comes out as 1. The maximum
  // height of 2000 is cut to the 800 of the work area.
  const struct {
    std::wstring skin;
    platform::Size least;
    platform::Size most;
  } cases[] = {
      {L"FrameWnd.xml", {200, 120}, {1280, 800}},
      {L"<Window size=\"300,200\" sizebox=\"4,4,4,4\" mininfo=\"150,0\" maxinfo=\"400,2000\">"
       L"<Control /></Window>",
       {150, 1},
       {400, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.skin));
    // OpenFrame also accepts inline XML in place of a skin file name.
    auto frame = OpenFrame(c.skin);
    const HWND window = frame->GetHWND();
    const platform::MinMaxInfo limits = platform::GetMinMaxInfo(window);
    EXPECT_EQ(limits.minTrackSize, c.least);
    EXPECT_EQ(limits.maxTrackSize, c.most);
    EXPECT_EQ(limits.maxPosition, (Point{0, 0}));
    EXPECT_EQ(limits.maxSize, (platform::Size{1280, 800}));

    // The bottom-right corner dragged far up and left: the top-left corner stays.
    platform::MoveWindow(window, {100, 100, 400, 300});
    // 298,198 lies within 4 of the right and bottom of a 300 x 200 window, so the press grabs the
    // bottom-right corner. Dragging to -500,-500 asks for a negative size, which is clamped to the
    // minimum.
    platform::headless::MouseDown(window, {298, 198});
    platform::headless::MouseMove(window, {-500, -500});
    platform::headless::MouseUp(window, {-500, -500});
    platform::headless::RunUntilIdle();
    EXPECT_EQ(platform::GetWindowRect(window),
              (Rect{100, 100, 100 + c.least.cx, 100 + c.least.cy}));
    // The left border dragged far left: the right edge stays.
    platform::MoveWindow(window, {100, 100, 400, 300});
    // Dragging the left border 3000 pixels out asks for a width of 3400. It is capped at most.cx,
    // so the left edge ends at 400 - 1280 = -880 for the first skin and at 0 for the second.
    platform::headless::MouseDown(window, {1, 100});
    platform::headless::MouseMove(window, {-3000, 100});
    platform::headless::MouseUp(window, {-3000, 100});
    platform::headless::RunUntilIdle();
    EXPECT_EQ(platform::GetWindowRect(window), (Rect{400 - c.most.cx, 100, 400, 300}));

    // Maximising fills the whole work area in both cases, even where maxTrackSize is narrower.
    platform::MaximizeWindow(window);
    EXPECT_EQ(platform::GetWindowRect(window), (Rect{0, 0, 1280, 800}));
  }
}

TEST_F(SkinWindowTest, CaptionDragMovesTheWindowAndButtonsStayClickable) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  const HWND window = frame->GetHWND();
  const Rect before = platform::GetWindowRect(window);
  // 60,20 is in the caption band and away from the buttons, so the press starts a move. The 30,20
  // pointer offset moves the window by the same amount without changing its size.
  platform::headless::MouseDown(window, {60, 20});
  platform::headless::MouseMove(window, {90, 40});
  platform::headless::MouseUp(window, {90, 40});
  platform::headless::RunUntilIdle();
  const Rect after = platform::GetWindowRect(window);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  EXPECT_EQ(after.Width(), before.Width());

  // After the drag, a button still receives its click.
  platform::headless::Click(window, frame->Centre(L"okBtn"));
  platform::headless::RunUntilIdle();
  EXPECT_EQ(frame->clicks, std::vector<std::wstring>{L"okBtn"});
}

TEST_F(SkinWindowTest, RoundCornerSetsTheRegionOnePixelBeyondTheWindow) {
  // The skin's round corner of 2,2 gives a rounded region one pixel larger than the window each
  // way, so 320 x 200 becomes 0,0 to 321,201.
  auto rounded = OpenFrame(L"FrameWnd.xml");
  EXPECT_EQ(platform::GetWindowRegion(rounded->GetHWND()),
            platform::WindowRegion::RoundRect({0, 0, 321, 201}, {2, 2}));
  // It follows the size; a minimised window keeps the last one.
  platform::MoveWindow(rounded->GetHWND(), {0, 0, 400, 300});
  EXPECT_EQ(platform::GetWindowRegion(rounded->GetHWND()),
            platform::WindowRegion::RoundRect({0, 0, 401, 301}, {2, 2}));
  platform::MinimizeWindow(rounded->GetHWND());
  EXPECT_EQ(platform::GetWindowRegion(rounded->GetHWND()),
            platform::WindowRegion::RoundRect({0, 0, 401, 301}, {2, 2}));

  auto plain = OpenFrame(L"PlainWnd.xml");  // roundcorner 0,0
  // A zero round corner sets no region at all, not even a plain rectangle.
  EXPECT_EQ(platform::GetWindowRegion(plain->GetHWND()), std::nullopt);
}

TEST_F(SkinWindowTest, ShadowTakesTheSkinsAttributes) {
  platform::headless::SetCompositor(true);
  auto frame = OpenFrame(L"FrameWnd.xml");  // size 6, sharpness 10, darkness 20, position 1,1
  const SkinUI::CWndShadow& shadow = frame->GetShadow();
  EXPECT_EQ(shadow.GetSize(), 6);
  EXPECT_EQ(shadow.GetSharpness(), 10);
  EXPECT_EQ(shadow.GetDarkness(), 20);
  EXPECT_EQ(shadow.GetPosition(), (Point{1, 1}));
  EXPECT_EQ(shadow.GetColor() & 0xFFFFFFu, 0x003B76u);
  // The shadow window is the frame grown by the size on every side and shifted by the position.
  // Left is 100 - 6 + 1 = 95 and right is 420 + 6 + 1 = 427, giving 95 and 307 vertically.
  platform::MoveWindow(frame->GetHWND(), {100, 100, 420, 300});
  platform::headless::RunUntilIdle();
  ASSERT_NE(shadow.GetShadowWindow(), nullptr);
  EXPECT_EQ(platform::GetWindowRect(shadow.GetShadowWindow()), (Rect{95, 95, 427, 307}));

  // Values beyond the shadow's limits leave its defaults; no "showshadow", no shadow.
  auto refused = OpenFrame(
      L"<Window size=\"100,60\" roundcorner=\"2,2\" showshadow=\"TRUE\" shadowsize=\"25\" "
      L"shadowsharpness=\"21\" shadowposition=\"1,30\"><Control /></Window>");
  // The size of 25 and the sharpness of 21 are refused, so the defaults 0 and 5 remain. The
  // position pair is refused as a whole because its 30 is out of range, so even the valid 1 gives
  // way to 5,5.
  EXPECT_EQ(refused->GetShadow().GetSize(), 0);
  EXPECT_EQ(refused->GetShadow().GetSharpness(), 5);
  EXPECT_EQ(refused->GetShadow().GetPosition(), (Point{5, 5}));
  // Because showshadow is set, a shadow window still exists even at size 0.
  EXPECT_NE(refused->GetShadow().GetShadowWindow(), nullptr);
  auto plain = OpenFrame(L"PlainWnd.xml");
  EXPECT_EQ(plain->GetShadow().GetShadowWindow(), nullptr);
  platform::headless::SetCompositor(false);
}

// How a modal dialog over an owner ends, and what ShowModal returns.
TEST_F(SkinWindowTest, ShowModalReturnsTheCloseCode) {
  // Each case ends the dialog by one route and gives the code ShowModal must return. Close passes
  // its own code, Alt+F4 gives 0 and the close button gives 1. Escape does nothing, so a queued
  // close with 7 ends the dialog instead.
  const struct {
    const char* what;
    std::function<void(TestFrame&)> end;
    uintptr_t result;
  } cases[] = {
      {"Close(5)", [](TestFrame& d) { d.Close(5); }, 5},
      {"Alt+F4 closes through SC_CLOSE",
       [](TestFrame& d) {
         platform::DeliverInput(d.GetHWND(), platform::kWmSysKeyDown, platform::kVkF4, 0);
       },
       0},
      {"Escape is ignored",
       [](TestFrame& d) {
         platform::headless::PressKey(d.GetHWND(), platform::kVkEscape);
         d.PostMessage(kWmTestClose, 7);  // once Escape has gone by
       },
       7},
      {"the close button",
       [](TestFrame& d) { platform::headless::Click(d, d.Centre(L"closebtn")); }, 1},
  };
  // One owner serves all cases; after each dialog it must be enabled again and hold the focus.
  auto owner = OpenFrame(L"PlainWnd.xml");
  for (const auto& c : cases) {
    auto dialog = OpenFrame(L"FrameWnd.xml", owner->GetHWND());
    const HWND window = dialog->GetHWND();
    std::optional<bool> ownerEnabledInside;
    // Posted before the hook is assigned, but the hook is in place by the time the queue runs, so
    // it sees the owner before any modal loop starts.
    dialog->PostMessage(kWmTestHook);
    dialog->hook = [&] { ownerEnabledInside = platform::IsWindowEnabled(owner->GetHWND()); };
    platform::headless::RunUntilIdle();  // not yet modal: the owner is still enabled
    EXPECT_EQ(ownerEnabledInside, true);

    dialog->PostMessage(kWmTestHook);  // runs inside the modal loop
    // Applied before ShowModal, yet the hook posted just above still runs inside the loop and sees
    // the owner disabled before the dialog ends.
    c.end(*dialog);
    EXPECT_EQ(dialog->ShowModal(), c.result) << c.what;
    EXPECT_FALSE(platform::IsWindow(window)) << c.what;
    EXPECT_EQ(dialog->finalMessages, 1) << c.what;
    EXPECT_EQ(ownerEnabledInside, false) << c.what;
    EXPECT_TRUE(platform::IsWindowEnabled(owner->GetHWND())) << c.what;
    EXPECT_EQ(platform::GetFocus(), owner->GetHWND()) << c.what;
  }
}

TEST_F(SkinWindowTest, QuitInsideModalLoopEndsItAndIsPostedAgain) {
  auto owner = OpenFrame(L"PlainWnd.xml");
  auto dialog = OpenFrame(L"FrameWnd.xml", owner->GetHWND());
  // A quit posted before the loop starts ends ShowModal with 0 and leaves the dialog open, while
  // the owner is still enabled again. The quit is then posted anew, so the outer loop, here
  // RunUntilIdle, receives code 3.
  platform::PostQuitMessage(3);
  EXPECT_EQ(dialog->ShowModal(), 0u);
  EXPECT_TRUE(platform::IsWindow(dialog->GetHWND()));
  EXPECT_TRUE(platform::IsWindowEnabled(owner->GetHWND()));
  EXPECT_EQ(platform::headless::RunUntilIdle(), std::optional<int>(3));
}

TEST_F(SkinWindowTest, NestedModalLoopsRestoreTheirOwnersInTurn) {
  auto main = OpenFrame(L"PlainWnd.xml");
  auto outer = OpenFrame(L"FrameWnd.xml", main->GetHWND());
  std::vector<std::string> seen;
  // Records a label followed by the names of whichever of the two windows are enabled at that
  // moment.
  auto state = [&](const char* when) {
    seen.push_back(std::string(when) + (platform::IsWindowEnabled(main->GetHWND()) ? " main" : "") +
                   (platform::IsWindowEnabled(outer->GetHWND()) ? " outer" : ""));
  };
  // All of this runs inside outer's modal loop. The inner dialog disables outer and enables it
  // again on return. The sibling over the already disabled main window must leave main disabled,
  // because outer is still modal; main is enabled again only once outer ends.
  outer->hook = [&] {
    // A dialog over the outer one, then one over the (disabled) main window.
    auto inner = OpenFrame(L"FrameWnd.xml", outer->GetHWND());
    inner->hook = [&] { state("inner"); };
    inner->PostMessage(kWmTestHook);
    // Closed before its loop starts, yet the hook posted above still runs inside the loop and
    // records that neither main nor outer is enabled.
    inner->Close(9);
    seen.push_back("inner=" + std::to_string(inner->ShowModal()));
    state("after inner");

    auto sibling = OpenFrame(L"PlainWnd.xml", main->GetHWND());
    sibling->Close(2);
    seen.push_back("sibling=" + std::to_string(sibling->ShowModal()));
    state("after sibling");
    outer->Close(4);
  };
  outer->PostMessage(kWmTestHook);
  EXPECT_EQ(outer->ShowModal(), 4u);
  state("after outer");
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "inner=9", "after inner outer", "sibling=2",
                                            "after sibling outer", "after outer main"}));
}

// The maximise and restore buttons swap visibility with the window's state, and each click still
// reaches OnClick. Closing destroys the window, clears the handle and calls OnFinalMessage exactly
// once.
TEST_F(SkinWindowTest, DefaultButtonsMinimiseMaximiseRestoreAndClose) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  const HWND window = frame->GetHWND();
  platform::headless::Click(window, frame->Centre(L"maxbtn"));
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(platform::IsZoomed(window));
  EXPECT_FALSE(frame->Find(L"maxbtn")->IsVisible());
  EXPECT_TRUE(frame->Find(L"restorebtn")->IsVisible());

  platform::headless::Click(window, frame->Centre(L"restorebtn"));
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(platform::IsZoomed(window));
  EXPECT_TRUE(frame->Find(L"maxbtn")->IsVisible());
  EXPECT_FALSE(frame->Find(L"restorebtn")->IsVisible());

  platform::headless::Click(window, frame->Centre(L"minbtn"));
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(platform::IsIconic(window));
  platform::RestoreWindow(window);
  platform::headless::RunUntilIdle();

  platform::headless::Click(window, frame->Centre(L"closebtn"));
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(frame->GetHWND(), nullptr);
  EXPECT_EQ(frame->finalMessages, 1);
  EXPECT_EQ(frame->clicks,
            (std::vector<std::wstring>{L"maxbtn", L"restorebtn", L"minbtn", L"closebtn"}));
}

TEST_F(SkinWindowTest, NotifyTableRoutesByTypeAndName) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  std::vector<std::wstring> named;
  // A handler registered for a type and a control name takes those notifications. okBtn's click
  // reaches only the handler, while cancelBtn's still goes to OnClick.
  frame->AddNotifyHandler(L"click", L"okBtn",
                          [&](TSkinNotify& msg) { named.push_back(msg.sender->GetName()); });
  platform::headless::Click(*frame, frame->Centre(L"okBtn"));
  platform::headless::Click(*frame, frame->Centre(L"cancelBtn"));
  platform::headless::RunUntilIdle();
  EXPECT_EQ(named, std::vector<std::wstring>{L"okBtn"});
  EXPECT_EQ(frame->clicks, std::vector<std::wstring>{L"cancelBtn"});
}

TEST_F(SkinWindowTest, EscapeGoesToAnOpenDropDownElseNowhere) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  // The control must be a CComboUI so that IsDropped can be checked.
  auto* combo = dynamic_cast<SkinUI::CComboUI*>(frame->Find(L"choice"));
  ASSERT_NE(combo, nullptr);
  platform::headless::Click(*frame, frame->Centre(L"choice"));
  platform::headless::RunUntilIdle();
  ASSERT_TRUE(combo->IsDropped());

  // Escape goes to the open drop-down and closes it, and the frame stays open.
  platform::headless::PressKey(*frame, platform::kVkEscape);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(combo->IsDropped());
  ASSERT_TRUE(platform::IsWindow(frame->GetHWND()));

  // With nothing dropped, neither Escape nor Return closes the frame.
  platform::headless::PressKey(*frame, platform::kVkEscape);
  platform::headless::PressKey(*frame, platform::kVkReturn);
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(platform::IsWindow(frame->GetHWND()));
}

// Return is ignored here, and Escape closes the window with code 1. Both key presses are queued
// and handled inside ShowModal.
TEST_F(SkinWindowTest, WithoutTheFrameFilterEscapeClosesWithOne) {
  PlainImplWindow window;
  ASSERT_NE(window.Create(nullptr, L"plain", SkinUI::kWsVisible, 0, {0, 0, 10, 10}), nullptr);
  platform::headless::RunUntilIdle();
  platform::headless::PressKey(window, platform::kVkReturn);  // not handled: stays open
  platform::headless::PressKey(window, platform::kVkEscape);
  EXPECT_EQ(window.ShowModal(), 1u);
}

// The owner's filter hears the dialog's keys too (it owns the dialog's window); disabled
// under the dialog, it must not take them for its own.
TEST_F(SkinWindowTest, EscapeInADialogLeavesItsDisabledOwnerOpen) {
  PlainImplWindow owner;
  ASSERT_NE(owner.Create(nullptr, L"owner", SkinUI::kWsVisible, 0, {0, 0, 10, 10}), nullptr);
  auto dialog = OpenFrame(L"FrameWnd.xml", owner.GetHWND());
  // Escape is pressed in the dialog and a close with code 3 is queued behind it. The owner, which
  // closes on Escape when enabled, must still exist after the queue drains.
  platform::headless::PressKey(*dialog, platform::kVkEscape);
  dialog->PostMessage(kWmTestClose, 3);
  EXPECT_EQ(dialog->ShowModal(), 3u);
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(platform::IsWindow(owner.GetHWND()));
}

TEST_F(SkinWindowTest, CenterWindowOverOwnerOrWorkAreaClampedPerAxis) {
  // The 320 x 200 window is centred over the owner, or over the work area when there is no owner
  // or the owner is minimised, and each axis is then pulled back inside the work area on its own.
  // With the owner at -300,600 to 0,900, the centre -150,750 gives a top-left of -310,650, which
  // is clamped to 0 and to 800 - 200 = 600.
  const struct {
    const char* what;
    std::optional<Rect> owner;
    bool ownerMinimised;
    Point expected;  // top-left of the 320 x 200 window
  } cases[] = {
      {"no owner: the work area", std::nullopt, false, {480, 300}},
      {"over the owner", Rect{100, 100, 700, 500}, false, {240, 200}},
      {"clamped left and bottom", Rect{-300, 600, 0, 900}, false, {0, 600}},
      {"clamped right and top", Rect{1200, -200, 1400, 0}, false, {960, 0}},
      {"minimised owner: the work area", Rect{0, 0, 100, 100}, true, {480, 300}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TestFrame> owner;
    if (c.owner) {
      owner = OpenFrame(L"PlainWnd.xml");
      platform::MoveWindow(owner->GetHWND(), *c.owner);
      if (c.ownerMinimised)
        platform::MinimizeWindow(owner->GetHWND());
    }
    auto frame = OpenFrame(L"FrameWnd.xml", owner ? owner->GetHWND() : nullptr);
    frame->CenterWindow();
    const Rect rect = platform::GetWindowRect(frame->GetHWND());
    EXPECT_EQ((Point{rect.left, rect.top}), c.expected) << c.what;
    EXPECT_EQ(rect.Width(), 320) << c.what;
  }
}

// Each test gets a skin-failure handler that records "text|caption". TearDown puts the earlier
// handler back, so later tests get the default again.
class SkinFailureTest : public SkinWindowTest {
 protected:
  void SetUp() override {
    SkinWindowTest::SetUp();
    previous_ = CSkinFrame::SetSkinFailureHandler(
        [this](std::wstring_view text, std::wstring_view caption) {
          failures.push_back(std::wstring(text) + L"|" + std::wstring(caption));
        });
  }
  void TearDown() override {
    CSkinFrame::SetSkinFailureHandler(std::move(previous_));
    SkinWindowTest::TearDown();
  }
  std::vector<std::wstring> failures;

 private:
  // The handler that was in place before SetUp, as returned by SetSkinFailureHandler.
  CSkinFrame::SkinFailureHandler previous_;
};

TEST_F(SkinFailureTest, UnbuildableSkinReportsAndMakesNoWindow) {
  // The text goes on with the skin file and the cause.
  const struct {
    const wchar_t* skin;
    const wchar_t* text;
  } cases[] = {
      {L"Broken.xml", L"加载资源文件失败\nBroken.xml: Error while parsing attributes at \""},
      {L"Missing.xml", L"加载资源文件失败\nMissing.xml: Error opening file|SkinUI"},
  };
  // A skin that cannot be read or parsed makes Open return null, is reported exactly once with the
  // caption SkinUI, and never reaches InitWindow. The parse error text is checked only up to its
  // opening quote.
  for (const auto& c : cases) {
    failures.clear();
    TestFrame frame(c.skin);
    EXPECT_EQ(frame.Open(), nullptr) << platform::WideToUtf8(c.skin);
    ASSERT_EQ(failures.size(), 1u) << platform::WideToUtf8(c.skin);
    EXPECT_TRUE(failures[0].starts_with(c.text)) << platform::WideToUtf8(failures[0]);
    EXPECT_TRUE(failures[0].ends_with(L"|SkinUI")) << platform::WideToUtf8(failures[0]);
    EXPECT_EQ(frame.initCalls, 0);
  }
}

TEST_F(SkinFailureTest, MissingEmbeddedArchiveLeavesTheWindowEmpty) {
  // No archive is embedded under id 999 and none was set before. The window is still made, but it
  // has no controls, nothing is reported and InitWindow is not called.
  TestFrame frame(L"MainWnd.xml", SkinUI::kResourceZipResource, 999);
  ASSERT_NE(frame.Open(), nullptr);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(frame.GetManager().GetRoot(), nullptr);
  EXPECT_EQ(frame.initCalls, 0);
}

TEST_F(SkinFailureTest, EmbeddedArchiveIsHandedOverOnceForEveryWindow) {
  // The test program embeds the "archive" fixture as ZIPRES 147.
  SkinUI::SetResourcePath(L"");
  TestFrame first(L"MainWnd.xml", SkinUI::kResourceZipResource);
  ASSERT_NE(first.Open(), nullptr);
  EXPECT_EQ(platform::GetClientSize(first.GetHWND()), (platform::Size{400, 300}));
  EXPECT_EQ(SkinUI::GetResourceArchiveName(), SkinUI::kMemoryArchiveName);
  // This frame builds even with an id that names no resource, because the archive handed over by
  // the first frame stays set for the process.
  TestFrame second(L"MainWnd.xml", SkinUI::kResourceZipResource, 999);  // id of no resource
  ASSERT_NE(second.Open(), nullptr);
  EXPECT_NE(second.GetManager().GetRoot(), nullptr);
  EXPECT_TRUE(failures.empty());
}

// The default: the message on standard error, then exit code 1.
TEST_F(SkinWindowTest, UnbuildableSkinEndsTheProcessWithCodeOne) {
  // The threadsafe style re-runs the test binary for the child instead of forking the current
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the child's environment is changed by setenv, so the parent test process keeps its own
  // PATH.
  EXPECT_EXIT(
      {
        setenv("PATH", "/nonexistent", 1);  // no desktop dialog to wait for
        TestFrame frame(L"Broken.xml");
        frame.Open();
      },
      ::testing::ExitedWithCode(1), "SkinUI: 加载资源文件失败");
}

// The frame as it paints; QUORVANE_KEEP_FRAMES=DIR keeps it as DIR/frame.png to look at.
TEST_F(SkinWindowTest, RendersTheFrame) {
  auto frame = OpenFrame(L"FrameWnd.xml");
  // The whole client area is invalidated and the queue is run, so the presented frame holds a
  // complete paint.
  platform::InvalidateRect(frame->GetHWND(), nullptr);
  platform::headless::RunUntilIdle();
  platform::SurfacePtr image = platform::headless::PresentedFrame(frame->GetHWND());
  ASSERT_NE(image, nullptr);
  // Flushed so that pending drawing is in memory before the pixel data is read directly.
  cairo_surface_flush(image.get());
  const auto* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  // Reads one pixel as a 32-bit word, stepping rows by the stride, which can be larger than the
  // width times 4.
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
  };
  EXPECT_EQ(pixel(200, 10), 0xFF1F3A93u);   // caption
  EXPECT_EQ(pixel(160, 120), 0xFFEDF0F4u);  // body
  if (const char* keep = std::getenv("QUORVANE_KEEP_FRAMES")) {
    EXPECT_TRUE(
        platform::headless::WriteFramePng(frame->GetHWND(), std::string(keep) + "/frame.png"));
  }
}

// The previewer opens the frame as a real window on an X server of the test's own (Xvfb).
TEST(SkinWindowOnDisplay, PreviewOpensCentredAndAClickEndsIt) {
  // The test is skipped rather than failed when xdotool or Xvfb is not installed; a server that is
  // present but not running is a failure.
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "no xdotool";
  const test::Xvfb server({.patience = std::chrono::seconds(10)});
  if (server.Missing())
    GTEST_SKIP() << server.Error();
  ASSERT_TRUE(server.Running()) << server.Error();
  // The previewer gets the test program's environment, with DISPLAY pointed at this server.
  std::map<std::string, std::string> env = SkinTest::SkinProgramEnvironment();
  env["DISPLAY"] = server.DisplayName();
  test::BackgroundProgram preview(
      {std::string(QUORVANE_BIN_DIR) + "/quorvane-skinview", "FrameWnd.xml",
       "-folder=" + std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/skins/frame", "-show=true"},
      env);
  // The test waits for the previewer to report that its window is initialised before querying that
  // window.
  ASSERT_TRUE(preview.WaitForOutput("windowinit"));
  const test::ProgramResult geometry = test::RunProgram(
      {"/usr/bin/xdotool", "search", "--sync", "--name", "quorvane-skinview", "getwindowgeometry"},
      env);
  // The window must appear at the centred position with the skin's 320 x 200 size.
  EXPECT_NE(geometry.out.find("Position: 480,412"), std::string::npos) << geometry.out;
  EXPECT_NE(geometry.out.find("Geometry: 320x200"), std::string::npos) << geometry.out;
  // okBtn is at 134,158 - 214,188 of the window.
  test::RunProgram({"/usr/bin/xdotool", "mousemove", "654", "585", "click", "1"}, env);
  // The click lands at 480 + 174, 412 + 173, the centre of okBtn at the window position checked
  // above. The previewer must report that click on its output and exit with 0.
  const test::ProgramResult result = preview.Finish();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("click okBtn 0 0\n"), std::string::npos) << result.out;
}

}  // namespace
