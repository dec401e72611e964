// A control that is freed leaves no pointer behind in its manager, whatever reference the
// manager held (focus, hover, press, timers, queued notifications, notifiers, message
// filters) and however the control went: removed, detached and freed later, destroyed with
// its container, or freed after the brief attachment the builder gives it while it applies
// attributes. The manager is exercised after each; the address sanitizer is the judge.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/controls/edit.h"
#include "skin/controls/option.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "tests/skin/build_window.h"
#include "tests/skin/skin_program_env.h"
#include "tests/test_util.h"

namespace SkinUI {
namespace {

namespace headless = platform::headless;

// Counts what reaches it as a control, as a notifier and as a message filter.
class Probe : public CControlUI, public INotifyUI, public IMessageFilterUI {
 public:
  void DoEvent(TEventUI& event) override {
    ++events;
    // Counts, then forwards, so the base control still handles every event.
    CControlUI::DoEvent(event);
  }
  void Notify(TSkinNotify&) override { ++notified; }
  intptr_t MessageHandler(uint32_t, uintptr_t, intptr_t, bool& handled) override {
    ++filtered;
    // handled stays false, so the filter never consumes a message and the manager's own handling
    // still runs.
    handled = false;
    return 0;
  }
  int events = 0;
  int notified = 0;
  int filtered = 0;
};

// How the control goes.
enum class Ending { kRemoved, kDetachedThenFreed, kContainerRemoved, kBrieflyAttached };

// Labels each trace in the test loop; the trailing return covers values outside the four
// enumerators.
const char* Describe(Ending ending) {
  switch (ending) {
    case Ending::kRemoved:
      return "removed from its container";
    case Ending::kDetachedThenFreed:
      return "detached, freed later";
    case Ending::kContainerRemoved:
      return "its container removed";
    case Ending::kBrieflyAttached:
      return "freed after a brief attachment, as while building";
  }
  return "";
}

// The window, its tree and the control under test; public for the table of references.
class ControlLifetimeTest : public testing::Test, public platform::WindowProcedure {
 public:
  void SetUp() override {
    ASSERT_TRUE(platform::UseHeadlessWindows());
    platform::WindowOptions options;
    options.rect = {0, 0, 200, 100};
    window_ = platform::CreateWindow(this, options);
    ASSERT_NE(window_, nullptr);
    // Unlike the combo fixture, the manager is initialised with the returned handle right after
    // creation.
    manager_.Init(window_);
    platform::ShowWindow(window_, true, true);
  }
  void TearDown() override { platform::DestroyWindow(window_); }

  intptr_t HandleMessage(HWND, uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    intptr_t result = 0;
    manager_.MessageHandler(msg, wParam, lParam, result);
    return result;
  }

  // root: holder (left half) holding `control`, and `other_` (right half). With the brief
  // attachment the control sits in a loose container that is attached only for a while.
  void Build(std::unique_ptr<CControlUI> control, Ending ending) {
    // Taken before ownership moves into a container, so control_ keeps pointing at the control
    // afterwards.
    control_ = control.get();
    auto root = std::make_unique<CContainerUI>();
    auto holder = std::make_unique<CContainerUI>();
    // Holder keeps the left 100 pixels and other_ the right 100 of the 200-wide window, so (25,50)
    // hits the control and (150,50) hits other_.
    holder->SetPadding({0, 0, 100, 0});
    holder_ = holder.get();
    auto other = std::make_unique<Probe>();
    other->SetPadding({100, 0, 0, 0});
    other_ = other.get();
    if (ending == Ending::kBrieflyAttached) {
      // For the brief attachment the control lives in loose_, which is never added to root and so
      // is never reached by hit testing.
      loose_ = std::make_unique<CContainerUI>();
      loose_->Add(std::move(control));
    } else {
      holder->Add(std::move(control));
    }
    root->Add(std::move(holder));
    root->Add(std::move(other));
    root_ = root.get();
    // Attaching the root replaces any previous tree, and RunUntilIdle lets the first layout give
    // the controls their positions.
    manager_.AttachDialog(std::move(root));
    headless::RunUntilIdle();
    if (ending == Ending::kBrieflyAttached)
      loose_->SetManager(&manager_, nullptr, false);
  }

  void End(Ending ending) {
    // Each ending frees the control by a different path, and the manager must drop its reference
    // on every one.
    switch (ending) {
      case Ending::kRemoved:
        ASSERT_TRUE(holder_->Remove(control_));
        break;
      case Ending::kDetachedThenFreed: {
        // The control stays alive but detached while pending messages run, and is freed when
        // detached leaves scope at the end of this block.
        std::unique_ptr<CControlUI> detached = holder_->Detach(control_);
        ASSERT_NE(detached, nullptr);
        headless::RunUntilIdle();
        break;
      }
      case Ending::kContainerRemoved:
        // Frees the holder and, with it, the control inside.
        ASSERT_TRUE(root_->Remove(holder_));
        break;
      case Ending::kBrieflyAttached:
        // Detaches from the manager first, then frees the container and the control.
        loose_->SetManager(nullptr, nullptr, false);
        loose_.reset();
        break;
    }
  }

  HWND window_ = nullptr;
  CSkinManagerUI manager_;
  CContainerUI* root_ = nullptr;
  CContainerUI* holder_ = nullptr;
  Probe* other_ = nullptr;
  CControlUI* control_ = nullptr;
  std::unique_ptr<CContainerUI> loose_;
};

// One kind of reference: the control that takes it, how the manager comes to hold it, and
// what makes the manager use it again.
struct Reference {
  const char* what;
  // Builds a fresh control each round, since every round frees it.
  std::function<std::unique_ptr<CControlUI>()> make;
  // Makes the manager hold a reference to the control while it is still alive.
  std::function<void(ControlLifetimeTest&, CControlUI&)> take;
  // Runs after the control is freed and makes the manager act on whatever it still holds.
  std::function<void(ControlLifetimeTest&)> exercise;
  bool needsTree;  // taken through hit testing, so only inside the window's tree
};

std::unique_ptr<CControlUI> MakeProbe() {
  return std::make_unique<Probe>();
}

// Every reference is paired with every ending except hit-tested ones with the brief attachment.
// Each round builds a fresh tree, takes the reference, frees the control, exercises the manager
// and then replaces the tree.
TEST_F(ControlLifetimeTest, AFreedControlLeavesNoPointerInItsManager) {
  // One point in the holder's half and one in other_'s half.
  const Point inside{25, 50};
  const Point outside{150, 50};
  const Reference references[] = {
      {"focus", MakeProbe, [](auto& t, CControlUI& c) { t.manager_.SetFocus(&c); },
       [](auto& t) {
         headless::PressKey(t.window_, 'A');
         headless::RunUntilIdle();
         t.manager_.SetFocus(t.other_);
       },
       false},
      {"hover", MakeProbe,
       [inside](auto& t, CControlUI&) {
         headless::MouseMove(t.window_, inside);
         headless::RunUntilIdle();
       },
       [outside](auto& t) {
         // Leaving the control's area and then the window makes the manager end the hover it
         // recorded.
         headless::MouseMove(t.window_, outside);
         headless::MouseLeave(t.window_);
         headless::RunUntilIdle();
       },
       true},
      {"press and capture", MakeProbe,
       [inside](auto& t, CControlUI&) {
         headless::MouseDown(t.window_, inside);
         headless::RunUntilIdle();
       },
       [outside](auto& t) {
         // Released outside the control: the manager finishes the press it recorded and lets go of
         // capture.
         headless::MouseMove(t.window_, outside);
         headless::MouseUp(t.window_, outside);
         headless::RunUntilIdle();
       },
       true},
      {"timer", MakeProbe, [](auto& t, CControlUI& c) { t.manager_.SetTimer(&c, 7, 10); },
       [](auto&) { headless::AdvanceTime(50); }, false},
      {"queued notification", MakeProbe,
       [](auto& t, CControlUI& c) {
         c.OnNotify([](TSkinNotify&) {});
         // The final true queues the notification; the exercise's RunUntilIdle delivers it.
         t.manager_.SendNotify(&c, L"later", 0, 0, true);
       },
       [](auto&) { headless::RunUntilIdle(); }, false},
      {"notifier", MakeProbe,
       [](auto& t, CControlUI& c) { t.manager_.AddNotifier(static_cast<Probe*>(&c)); },
       [](auto& t) { t.manager_.SendNotify(t.other_, L"click"); }, false},
      {"message filter", MakeProbe,
       [](auto& t, CControlUI& c) { t.manager_.AddMessageFilter(static_cast<Probe*>(&c)); },
       [](auto& t) {
         // Both the mouse move and TranslateMessage pass messages through the registered filters.
         headless::MouseMove(t.window_, {150, 60});
         headless::RunUntilIdle();
         platform::Message key{t.window_, platform::kWmKeyDown, 'A', 0};
         CSkinManagerUI::TranslateMessage(key);
       },
       false},
      {"an edit's filter and caret timer", [] { return std::make_unique<CEditUI>(); },
       [](auto& t, CControlUI& c) { t.manager_.SetFocus(&c); },
       [](auto& t) {
         // Focus given in take attaches the edit's filter and caret timer. A key message, a key
         // press and 2 s of time then reach both after the edit is gone, and moving focus on
         // follows.
         platform::Message key{t.window_, platform::kWmKeyDown, 'A', 0};
         CSkinManagerUI::TranslateMessage(key);
         headless::PressKey(t.window_, 'A');
         headless::AdvanceTime(2000);
         t.manager_.SetFocus(t.other_);
       },
       false},
  };
  const Ending endings[] = {Ending::kRemoved, Ending::kDetachedThenFreed, Ending::kContainerRemoved,
                            Ending::kBrieflyAttached};
  for (const Reference& reference : references) {
    for (Ending ending : endings) {
      // The brief attachment keeps the control out of the window's tree, so hover and press cannot
      // reach it.
      if (reference.needsTree && ending == Ending::kBrieflyAttached)
        continue;
      SCOPED_TRACE(std::string(reference.what) + ", " + Describe(ending));
      Build(reference.make(), ending);
      reference.take(*this, *control_);
      // Kept only as an address to compare with, never dereferenced.
      const CControlUI* gone = control_;
      End(ending);
      reference.exercise(*this);
      // The sanitizer reports any other use of the freed control during the exercise.
      EXPECT_NE(manager_.GetFocus(), gone);
      // A fresh empty root replaces the tree before the next round.
      manager_.AttachDialog(std::make_unique<CContainerUI>());
      headless::RunUntilIdle();
    }
  }
}

// A control attached elsewhere, or nowhere, would not be forgotten by this manager when it
// goes, so the manager takes no lasting reference to it.
TEST_F(ControlLifetimeTest, NoLastingReferenceToAControlOfAnotherManager) {
  // Build supplies other_ and a tree to exercise at the end; End is never called.
  Build(MakeProbe(), Ending::kRemoved);
  CSkinManagerUI elsewhere;
  auto stranger = std::make_unique<Probe>();
  stranger->OnNotify([](TSkinNotify&) {});
  // Tried once with no manager and once attached to another manager. Both times each registration
  // is refused and focus stays null.
  for (CSkinManagerUI* manager : {static_cast<CSkinManagerUI*>(nullptr), &elsewhere}) {
    stranger->SetManager(manager, nullptr, false);
    EXPECT_FALSE(manager_.SetTimer(stranger.get(), 1, 10));
    EXPECT_FALSE(manager_.AddNotifier(stranger.get()));
    EXPECT_FALSE(manager_.AddMessageFilter(stranger.get()));
    manager_.SetFocus(stranger.get());
    EXPECT_EQ(manager_.GetFocus(), nullptr);
    manager_.SendNotify(stranger.get(), L"later", 0, 0, true);
  }
  // After stranger is freed, timers, idle work, notifiers and hit testing are all exercised; none
  // may reach it.
  stranger.reset();
  headless::AdvanceTime(50);
  headless::RunUntilIdle();
  manager_.SendNotify(other_, L"click");
  headless::MouseMove(window_, {150, 50});
  headless::RunUntilIdle();
}

TEST_F(ControlLifetimeTest, AnOptionGroupOutlivesAFreedMember) {
  // Both options share group g. The first is selected and then removed, so selecting the second
  // must update the group without touching the freed member.
  auto root = std::make_unique<CContainerUI>();
  auto first = std::make_unique<COptionUI>();
  auto second = std::make_unique<COptionUI>();
  COptionUI* firstRaw = first.get();
  COptionUI* secondRaw = second.get();
  first->SetGroup(L"g");
  second->SetGroup(L"g");
  root->Add(std::move(first));
  root->Add(std::move(second));
  CContainerUI* rootRaw = root.get();
  manager_.AttachDialog(std::move(root));
  firstRaw->Selected(true);
  ASSERT_TRUE(rootRaw->Remove(firstRaw));
  secondRaw->Selected(true);
  EXPECT_TRUE(secondRaw->IsSelected());
}

// The skins that once left the build-time focus pointing into a freed subtree: a control
// that is not a container refuses the children and they are freed.
const char* const kRefusedChildSkins[] = {
    "<Window size=\"200,100\"><VerticalLayout><Label height=\"30\"><HorizontalLayout>"
    "<TabLayout selectedid=\"1\"><Control/><Control/></TabLayout>"
    "</HorizontalLayout></Label></VerticalLayout></Window>",
    "<Window size=\"200,100\"><VerticalLayout><Label height=\"30\"><HorizontalLayout>"
    "<TabLayout selectedid=\"1\"><Control/><Edit/></TabLayout>"
    "</HorizontalLayout></Label></VerticalLayout></Window>",
    "<Window size=\"200,100\"><Button><VerticalLayout>"
    "<TabLayout selectedid=\"1\"><Control/><Edit/></TabLayout>"
    "</VerticalLayout></Button></Window>",
    "<Window size=\"200,100\"><VerticalLayout><Label height=\"30\"><HorizontalLayout>"
    "<TabLayout selectedid=\"1\"><Control/><Progress/></TabLayout>"
    "</HorizontalLayout></Label></VerticalLayout></Window>",
    "<Window size=\"200,100\"><VerticalLayout><Label height=\"30\"><HorizontalLayout>"
    "<TabLayout selectedid=\"1\"><Control/><Option group=\"g\" selected=\"true\"/></TabLayout>"
    "<Option group=\"g\"/></HorizontalLayout></Label><Option group=\"g\" selected=\"true\"/>"
    "</VerticalLayout></Window>",
};

TEST(RefusedChildrenTest, BuildShowAndUseTheWindow) {
  // Each skin is built into the window's manager and shown, then clicked, tabbed, typed into and
  // given 2 s for timers, so any pointer the build left behind gets used.
  for (const char* skin : kRefusedChildSkins) {
    SCOPED_TRACE(skin);
    SkinTest::BuildWindow window;
    CSkinBuilder builder;
    std::unique_ptr<CControlUI> root =
        builder.Create(platform::Utf8ToWide(skin), nullptr, &window.manager());
    ASSERT_NE(root, nullptr);
    window.Show(std::move(root));
    EXPECT_NE(window.Frame(), nullptr);
    headless::Click(window.window(), {20, 20});
    headless::PressKey(window.window(), platform::kVkTab);
    headless::PressKey(window.window(), 'A');
    headless::AdvanceTime(2000);
  }
}

// Runs the skinview program on each skin to write a PNG. A crash shows as a signal and a sanitizer
// report as text on stderr.
TEST(RefusedChildrenTest, SkinViewRendersThem) {
  test::TempDir dir;
  for (const char* skin : kRefusedChildSkins) {
    SCOPED_TRACE(skin);
    const std::string png = dir / "out.png";
    // Removed first, so a file left by the previous skin cannot satisfy the check.
    std::filesystem::remove(png);
    test::ProgramResult result =
        test::RunProgram({test::BinPath("quorvane-skinview"), skin, "-png=" + png},
                         SkinTest::SkinProgramEnvironment());
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Bytes 1 to 3 of a PNG file's signature read PNG.
    EXPECT_EQ(test::ReadFile(png).substr(1, 3), "PNG");
  }
}

}  // namespace
}  // namespace SkinUI
