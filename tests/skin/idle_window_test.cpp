// A window at rest takes no timer: the installer's main window skin (assets/skin), whose
// progress animation starts by itself on a page that is not shown, in a headless window
// whose clock moves only when told. Every count is over a fixed stretch of that clock.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/sequence_button.h"
#include "skin/controls/sequence_label.h"
#include "skin/core/attribute_values.h"
#include "skin/layout/tab_layout.h"
#include "skin/window/skin_frame.h"
#include "skin/window/window_styles.h"

namespace {

namespace headless = platform::headless;

// The shipped main window's skin, with the sequence controls the installer creates.
class MainSkinFrame : public SkinUI::CSkinFrame {
 public:
  MainSkinFrame() : CSkinFrame(SkinUI::kResourceFile, 147, L"", L"MainWnd.xml", L"MainWnd") {}

  HWND Open() {
    return Create(nullptr, L"Vaelquist", SkinUI::kWsVisible | SkinUI::kWsOverlappedWindow, 0,
                  SkinUI::kCwUseDefault, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                  SkinUI::kCwUseDefault);
  }

  std::unique_ptr<SkinUI::CControlUI> CreateControl(std::wstring_view element) override {
    if (SkinUI::EqualsNoCase(element, L"SequenceLabel"))
      return std::make_unique<SkinUI::CSequenceLabelUI>();
    if (SkinUI::EqualsNoCase(element, L"SequenceButton"))
      return std::make_unique<SkinUI::CSequenceButtonUI>();
    return nullptr;
  }
};

class IdleWindowTest : public ::testing::Test {
 protected:
  // Longer than anything the window might want to do at rest: the benchmark's five seconds.
  static constexpr uint32_t kRestMs = 5000;
  static constexpr uint32_t kSpanMs = 24;  // the progress animation's span in the skin

  void SetUp() override {
    ASSERT_TRUE(platform::UseHeadlessWindows({1280, 800}));
    SkinUI::ResetSkinResources();
    SkinUI::SetResourcePath(
        platform::Utf8ToWide(std::string(QUORVANE_SOURCE_DIR) + "/assets/skin/"));
    frame_ = std::make_unique<MainSkinFrame>();
    ASSERT_NE(frame_->Open(), nullptr);
    headless::RunUntilIdle();
    pages_ = dynamic_cast<SkinUI::CTabLayoutUI*>(frame_->GetManager().FindControl(L"mainTabLt"));
    animation_ =
        dynamic_cast<SkinUI::CSequenceLabelUI*>(frame_->GetManager().FindControl(L"progressAnLb"));
    ASSERT_NE(pages_, nullptr);
    ASSERT_NE(animation_, nullptr);
    ASSERT_TRUE(animation_->IsRunning()) << "the skin starts it by itself";
  }
  void TearDown() override {
    frame_.reset();
    headless::RunUntilIdle();
    SkinUI::ResetSkinResources();
  }

  // Timer messages the window's loop takes while its clock moves `ms` on.
  static uint64_t TimersIn(uint32_t ms) {
    const uint64_t before = platform::GetLoopCounts().timers;
    headless::AdvanceTime(ms);
    return platform::GetLoopCounts().timers - before;
  }
  // The animation's frames, one look per span over `spans` spans.
  std::vector<std::wstring> FramesOver(int spans) {
    std::vector<std::wstring> frames;
    for (int i = 0; i < spans; ++i) {
      headless::AdvanceTime(kSpanMs);
      frames.push_back(animation_->GetBkImage());
    }
    return frames;
  }
  void SelectPage(int page) {
    ASSERT_TRUE(pages_->SelectItem(page, true));
    headless::RunUntilIdle();
  }
  HWND window() const { return frame_->GetHWND(); }

  std::unique_ptr<MainSkinFrame> frame_;
  SkinUI::CTabLayoutUI* pages_ = nullptr;
  SkinUI::CSequenceLabelUI* animation_ = nullptr;
};

TEST_F(IdleWindowTest, TheQuickCustomAndFinishedPagesTakeNoTimer) {
  for (int page : {0, 1, 3, 0}) {
    SelectPage(page);
    EXPECT_EQ(TimersIn(kRestMs), 0u) << "page " << page;
  }
}

TEST_F(IdleWindowTest, TheProgressAnimationRunsOnlyWhileItsPageShows) {
  SelectPage(2);
  const std::vector<std::wstring> shown = FramesOver(25);
  EXPECT_EQ(std::set<std::wstring>(shown.begin(), shown.end()).size(), 25u)
      << "every frame of the cycle once";
  EXPECT_EQ(shown.front(), L"res\\mainWnd\\installBtnAnimate\\000.png");

  SelectPage(0);
  const std::wstring left = animation_->GetBkImage();
  EXPECT_EQ(TimersIn(kRestMs), 0u) << "stopped with its page";
  EXPECT_EQ(animation_->GetBkImage(), left);

  SelectPage(2);
  EXPECT_GT(TimersIn(kSpanMs * 10), 0u);
  EXPECT_NE(animation_->GetBkImage(), left) << "going on again";
}

TEST_F(IdleWindowTest, AMinimisedOrHiddenWindowStopsTheAnimation) {
  SelectPage(2);
  EXPECT_GT(TimersIn(kSpanMs * 5), 0u);
  const struct {
    const char* what;
    void (*leave)(HWND);
    void (*back)(HWND);
  } cases[] = {
      {"minimised", platform::MinimizeWindow, platform::RestoreWindow},
      {"hidden", [](HWND w) { platform::ShowWindow(w, false, false); },
       [](HWND w) { platform::ShowWindow(w, true, true); }},
  };
  for (const auto& c : cases) {
    c.leave(window());
    headless::RunUntilIdle();
    const std::wstring left = animation_->GetBkImage();
    EXPECT_EQ(TimersIn(kRestMs), 0u) << c.what;
    EXPECT_EQ(animation_->GetBkImage(), left) << c.what;
    c.back(window());
    headless::RunUntilIdle();
    EXPECT_GT(TimersIn(kSpanMs * 5), 0u) << c.what;
    EXPECT_NE(animation_->GetBkImage(), left) << c.what;
  }
}

TEST_F(IdleWindowTest, AnAnimationStoppedWhileHiddenStaysStoppedWhenShown) {
  animation_->Stop();
  SelectPage(2);
  EXPECT_EQ(TimersIn(kRestMs), 0u);
  animation_->Start();
  EXPECT_EQ(FramesOver(1), std::vector<std::wstring>{L"res\\mainWnd\\installBtnAnimate\\000.png"});
}

}  // namespace
