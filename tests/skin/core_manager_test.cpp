// The manager on a headless window: asynchronous notifications, control timers and the
// routing of pointer input.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/headless_windows.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

namespace headless = platform::headless;

// Records the events it receives.
class ProbeControl : public CControlUI {
 public:
  void DoEvent(TEventUI& event) override {
    events.push_back(event.type);
    CControlUI::DoEvent(event);
  }
  std::vector<EventType> events;
};

class ManagerTest : public testing::Test, public platform::WindowProcedure, public INotifyUI {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::UseHeadlessWindows());
    platform::WindowOptions options;
    options.rect = {0, 0, 200, 100};
    window_ = platform::CreateWindow(this, options);
    ASSERT_NE(window_, nullptr);
    manager_.Init(window_);
    manager_.AddNotifier(this);
    platform::ShowWindow(window_, true, true);
  }
  void TearDown() override { platform::DestroyWindow(window_); }

  intptr_t HandleMessage(HWND, uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    if (msg == kWmAsyncNotify)
      ++asyncPosts_;
    if (msg == platform::kWmTimer)
      nativeTimerIds_.push_back(wParam);
    intptr_t result = 0;
    manager_.MessageHandler(msg, wParam, lParam, result);
    return result;
  }
  void Notify(TSkinNotify& msg) override { received_.push_back(msg); }

  // Root container with two overlapping children: a (0..100) and b (50..150).
  void BuildTree() {
    auto root = std::make_unique<CContainerUI>();
    root_ = root.get();
    a_ = new ProbeControl;
    a_->SetPadding({0, 0, 100, 0});
    b_ = new ProbeControl;
    b_->SetPadding({50, 0, 50, 0});
    root->Add(std::unique_ptr<CControlUI>(a_));
    root->Add(std::unique_ptr<CControlUI>(b_));
    manager_.AttachDialog(std::move(root));
    headless::RunUntilIdle();  // the first paint lays the tree out and says so once
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].type, L"windowinit");
    received_.clear();
  }

  HWND window_ = nullptr;
  CSkinManagerUI manager_;
  int asyncPosts_ = 0;
  std::vector<uintptr_t> nativeTimerIds_;
  std::vector<TSkinNotify> received_;
  CContainerUI* root_ = nullptr;
  ProbeControl* a_ = nullptr;
  ProbeControl* b_ = nullptr;
};

TEST_F(ManagerTest, AsyncNotificationsArriveInOrderAfterOnePost) {
  headless::RunUntilIdle();
  // A queued record's sender must be attached to the manager, which forgets it when it goes.
  CControlUI sender;
  sender.SetManager(&manager_, nullptr, false);
  manager_.SendNotify(&sender, L"first", 1, 0, true);
  manager_.SendNotify(&sender, L"second", 2, 0, true);
  EXPECT_TRUE(received_.empty());
  headless::RunUntilIdle();
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].type, L"first");
  EXPECT_EQ(received_[1].type, L"second");
  EXPECT_EQ(asyncPosts_, 1);

  // Without repeats, a queued record of the same sender and type is updated in place.
  received_.clear();
  TSkinNotify msg{L"progress", &sender};
  msg.wParam = 1;
  manager_.SendNotify(msg, true, false);
  msg.wParam = 2;
  manager_.SendNotify(msg, true, false);
  headless::RunUntilIdle();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].wParam, 2u);
}

TEST_F(ManagerTest, AsyncNotificationFromAnotherThread) {
  std::thread worker([this] { manager_.SendNotify(nullptr, L"netchecked", 7, 0, true); });
  worker.join();
  headless::RunUntilIdle();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].type, L"netchecked");
  EXPECT_EQ(received_[0].wParam, 7u);
}

TEST_F(ManagerTest, ControlTimers) {
  BuildTree();
  ASSERT_TRUE(manager_.SetTimer(a_, 2100, 100));
  ASSERT_TRUE(manager_.SetTimer(b_, 2100, 100));
  headless::AdvanceTime(100);
  EXPECT_EQ(nativeTimerIds_, (std::vector<uintptr_t>{1, 2}));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].type, L"timer");
  EXPECT_EQ(received_[0].sender, a_);
  EXPECT_EQ(received_[0].wParam, 2100u);

  // Setting a running timer again keeps its period.
  manager_.KillTimer(b_, 2100);
  received_.clear();
  ASSERT_TRUE(manager_.SetTimer(a_, 2100, 10));
  headless::AdvanceTime(50);
  EXPECT_TRUE(received_.empty());
  headless::AdvanceTime(50);
  EXPECT_EQ(received_.size(), 1u);

  // Killed, then set again: the same native timer with the new period.
  manager_.KillTimer(a_, 2100);
  received_.clear();
  nativeTimerIds_.clear();
  headless::AdvanceTime(300);
  EXPECT_TRUE(received_.empty());
  ASSERT_TRUE(manager_.SetTimer(a_, 2100, 30));
  headless::AdvanceTime(30);
  EXPECT_EQ(nativeTimerIds_, (std::vector<uintptr_t>{1}));
  // A new (control, id) takes the next native id.
  ASSERT_TRUE(manager_.SetTimer(a_, 7, 1000));
  manager_.KillTimer(a_);
  nativeTimerIds_.clear();
  ASSERT_TRUE(manager_.SetTimer(a_, 8, 10));
  headless::AdvanceTime(10);
  EXPECT_EQ(nativeTimerIds_, (std::vector<uintptr_t>{4}));
}

TEST_F(ManagerTest, HitTesting) {
  BuildTree();
  EXPECT_EQ(manager_.FindControl(Point{75, 50}), b_);  // the later sibling wins
  EXPECT_EQ(manager_.FindControl(Point{25, 50}), a_);
  EXPECT_EQ(manager_.FindControl(Point{175, 50}), root_);
  b_->SetMouseEnabled(false);
  EXPECT_EQ(manager_.FindControl(Point{75, 50}), a_);
  EXPECT_EQ(manager_.FindControl(Point{125, 50}), root_);
  root_->SetMouseChildEnabled(false);
  EXPECT_EQ(manager_.FindControl(Point{25, 50}), root_);
  b_->SetVisible(false);
  root_->SetMouseChildEnabled(true);
  EXPECT_EQ(manager_.FindControl(Point{125, 50}), root_);
}

TEST_F(ManagerTest, PressCapturesAndHoverEntersAndLeaves) {
  BuildTree();
  headless::MouseMove(window_, {25, 50});
  headless::RunUntilIdle();
  EXPECT_EQ(a_->events.front(), EventType::kMouseEnter);

  headless::MouseDown(window_, {25, 50});
  headless::RunUntilIdle();
  EXPECT_EQ(platform::GetCapture(), window_);
  EXPECT_EQ(manager_.GetFocus(), a_);
  a_->events.clear();
  b_->events.clear();
  headless::MouseMove(window_, {120, 50});  // over b, while a is pressed
  headless::MouseUp(window_, {120, 50});
  headless::RunUntilIdle();
  EXPECT_EQ(platform::GetCapture(), nullptr);
  EXPECT_EQ(a_->events, (std::vector<EventType>{EventType::kMouseLeave, EventType::kMouseMove,
                                                EventType::kButtonUp}));
  EXPECT_EQ(b_->events, (std::vector<EventType>{EventType::kMouseEnter}));

  // A disabled window hears no pointer until it is enabled again (a modal dialog over it):
  // the control under the pointer must not stay hot meanwhile.
  b_->events.clear();
  platform::EnableWindow(window_, false);
  headless::RunUntilIdle();
  EXPECT_EQ(b_->events, (std::vector<EventType>{EventType::kMouseLeave}));
  platform::EnableWindow(window_, true);
}

}  // namespace
}  // namespace SkinUI
