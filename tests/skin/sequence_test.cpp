/*
 * Tests for image-sequence animation: CSequencePlayer::FormatFrame turns a printf-style pattern
 * and a frame number into an image name, or rejects the pattern. Tick steps through the frames,
 * wrapping or bouncing, and stops if looping is off. The label tests run a CSequenceLabelUI in a
 * headless window, advancing the fake clock by one span per tick and reading the background image.
 * The window's notes record each timer tick, so the tests can see timers fire, stop or outlive
 * their control.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "skin/controls/sequence_button.h"
#include "skin/controls/sequence_label.h"
#include "skin/controls/sequence_player.h"
#include "tests/skin/control_test_window.h"

namespace {

using SkinTest::ControlTestWindow;
using SkinUI::CSequenceLabelUI;
using SkinUI::CSequencePlayer;
namespace headless = platform::headless;

// The cases expect one integer conversion with flags, width and precision, plus %%. A second
// conversion, a length modifier, *, a positional index, a trailing %, %s or %n gives nullopt. So
// does a result of 260 or more characters: 259 'a's pass, 260 do not.
TEST(SequencePatternTest, OnlyOneIntegerConversionIsFormatted) {
  const struct {
    std::wstring pattern;
    int frame;
    std::optional<std::wstring> name;
  } cases[] = {
      {L"res\\mainWnd\\installBtnAnimate\\%.3d.png", 7,
       L"res\\mainWnd\\installBtnAnimate\\007.png"},
      {L"f%d.png", 24, L"f24.png"},
      {L"f%03i-%%.png", 5, L"f005-%.png"},
      {L"still.png", 3, L"still.png"},
      {L"f%x.png", 255, L"fff.png"},
      {L"", 0, std::nullopt},
      {L"f%s.png", 1, std::nullopt},
      {L"f%n.png", 1, std::nullopt},
      {L"f%d%d.png", 1, std::nullopt},
      {L"f%ld.png", 1, std::nullopt},
      {L"f%*d.png", 1, std::nullopt},
      {L"f%1$d.png", 1, std::nullopt},
      {L"f%d%", 1, std::nullopt},
      {L"f%.300d", 1, std::nullopt},  // longer than a path may be
      {std::wstring(259, L'a'), 1, std::wstring(259, L'a')},
      {std::wstring(260, L'a'), 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSequencePlayer::FormatFrame(c.pattern, c.frame), c.name)
        << std::string(c.pattern.begin(), c.pattern.end());
  }
}

// The frames a player shows over `ticks` ticks; -1 for a tick that shows nothing, and the
// list ends at a tick that stops the sequence.
std::vector<int> Frames(CSequencePlayer& player, int ticks) {
  std::vector<int> frames;
  for (int i = 0; i < ticks; ++i) {
    const CSequencePlayer::Step step = player.Tick();
    if (step.stop)
      break;
    // The pattern "f%d" names frame 12 "f12", so substr(1) drops the 'f' and stoi reads the
    // number.
    frames.push_back(step.frame ? std::stoi(step.frame->substr(1)) : -1);
  }
  return frames;
}

TEST(SequencePlayerTest, FramesWrapOrTravelBackAndForth) {
  const struct {
    int count;
    bool round;
    std::wstring loop;
    int ticks;
    std::vector<int> frames;
  } cases[] = {
      {3, false, L"true", 7, {0, 1, 2, 0, 1, 2, 0}},
      {3, true, L"true", 9, {0, 1, 2, 1, 0, 1, 2, 1, 0}},
      {2, true, L"true", 5, {0, 1, 0, 1, 0}},
      {3, false, L"false", 9, {0, 1, 2}},  // stops on the last frame
      {3, false, L"False", 4, {0, 1, 2, 0}},
      {1, false, L"true", 3, {0, 0, 0}},  // one frame: a still picture
      {1, true, L"true", 3, {0, 0, 0}},
      {0, false, L"true", 3, {-1, -1, -1}},  // no frames: no animation
      {-4, true, L"true", 3, {-1, -1, -1}},
  };
  for (const auto& c : cases) {
    CSequencePlayer player(30, c.round);
    player.SetAttribute(L"sequencebkimage", L"f%d");
    player.SetAttribute(L"SequenceCount", std::to_wstring(c.count));
    player.SetAttribute(L"sequenceloop", c.loop);
    EXPECT_EQ(Frames(player, c.ticks), c.frames) << "count " << c.count << " round " << c.round;
  }
}

TEST(SequencePlayerTest, BooleansAreFalseOnlyForExactlyFalse) {
  CSequencePlayer player(30, false);
  // Attribute names match in any case here, and only the exact value "false" turns a flag off:
  // "False" and "yes" are both true.
  EXPECT_TRUE(player.SetAttribute(L"SEQUENCEROUND", L"False"));
  EXPECT_TRUE(player.IsRound());
  player.SetAttribute(L"sequenceround", L"false");
  EXPECT_FALSE(player.IsRound());
  player.SetAttribute(L"AutoStart", L"yes");
  EXPECT_TRUE(player.IsAutoStart());
  player.SetAttribute(L"sequenceloop", L"false");
  EXPECT_FALSE(player.IsLoop());
  EXPECT_FALSE(player.SetAttribute(L"SequenceBkImage", L"x%d")) << "the pattern's name is exact";
}

// A sequence label in a headless window; the frame shown after each tick is its
// background image.
class SequenceLabelTest : public testing::Test {
 protected:
  CSequenceLabelUI* AddLabel(const std::vector<std::pair<std::wstring, std::wstring>>& attributes) {
    auto label = std::make_unique<CSequenceLabelUI>();
    // The name matters: the window's timer notes read "timer:progressAnLb".
    label->SetName(L"progressAnLb");
    for (const auto& [name, value] : attributes)
      label->SetAttribute(name, value);
    return window.Add(std::move(label), {0, 0, 50, 50});
  }
  // The background image after each of `ticks` periods of `span` ms.
  std::vector<std::wstring> Shown(CSequenceLabelUI* label, int span, int ticks) {
    std::vector<std::wstring> shown;
    for (int i = 0; i < ticks; ++i) {
      // The image is read after each span, so the first frame appears one tick after the start,
      // not at it.
      headless::AdvanceTime(span);
      shown.push_back(label->GetBkImage());
    }
    return shown;
  }
  static std::wstring Frame(int n) {
    wchar_t name[32];
    // %03d gives the same digits as the pattern's %.3d, e.g. Frame(7) is "anim\\007.png".
    std::swprintf(name, 32, L"anim\\%03d.png", n);
    return name;
  }

  ControlTestWindow window;
};

TEST_F(SequenceLabelTest, AutostartShowsTwentyFiveFramesAndRepeats) {
  CSequenceLabelUI* label = AddLabel({{L"sequencebkimage", L"anim\\%.3d.png"},
                                      {L"sequencecount", L"25"},
                                      {L"sequencespan", L"24"},
                                      {L"autostart", L"true"},
                                      {L"sequenceround", L"false"}});
  std::vector<std::wstring> expected;
  // 27 ticks of 25 frames: after frame 24 come 0 and 1 again (25 % 25 = 0, 26 % 25 = 1).
  for (int i = 0; i < 27; ++i)
    expected.push_back(Frame(i % 25));
  EXPECT_EQ(Shown(label, 24, 27), expected);
}

TEST_F(SequenceLabelTest, NonLoopingSequenceStopsAndRestartsAtZero) {
  CSequenceLabelUI* label = AddLabel({{L"sequencebkimage", L"anim\\%.3d.png"},
                                      {L"sequencecount", L"3"},
                                      {L"sequencespan", L"10"},
                                      {L"sequenceloop", L"false"}});
  EXPECT_EQ(label->GetBkImage(), L"") << "no autostart";
  label->Start();
  // After the last frame the label keeps showing frame 2.
  EXPECT_EQ(Shown(label, 10, 6), (std::vector<std::wstring>{Frame(0), Frame(1), Frame(2), Frame(2),
                                                            Frame(2), Frame(2)}));
  window.notes.clear();
  // With the notes cleared, 100 ms without a single note shows that no timer is left.
  headless::AdvanceTime(100);
  EXPECT_TRUE(window.notes.empty()) << "the timer was killed";
  // A new Start begins again at frame 0, not after frame 2.
  label->Start();
  EXPECT_EQ(Shown(label, 10, 1), (std::vector<std::wstring>{Frame(0)}));
}

TEST_F(SequenceLabelTest, StartWhileRunningRewindsAndKeepsThePeriod) {
  CSequenceLabelUI* label = AddLabel({{L"sequencebkimage", L"anim\\%.3d.png"},
                                      {L"sequencecount", L"25"},
                                      {L"sequencespan", L"20"}});
  label->Start();
  Shown(label, 20, 5);
  label->SetSequenceSpan(500);
  // Start while running goes back to frame 0 but keeps the 20 ms timer, so the next two 20 ms
  // ticks show frames 0 and 1.
  label->Start();
  EXPECT_EQ(Shown(label, 20, 2), (std::vector<std::wstring>{Frame(0), Frame(1)}));
  // Stopped and started again, the new span counts.
  label->Stop();
  label->Start();
  // After Stop and Start the 500 ms span counts. At 20 ms nothing has changed (frame 1 is still
  // shown), and at 20 + 480 = 500 ms frame 0 appears.
  EXPECT_EQ(Shown(label, 20, 1), (std::vector<std::wstring>{Frame(1)}));
  EXPECT_EQ(Shown(label, 480, 1), (std::vector<std::wstring>{Frame(0)}));
}

TEST_F(SequenceLabelTest, EmptyOrUnsafePatternTicksWithoutChange) {
  // Each pass adds a new label under the same name, so the notes are cleared first and the label
  // is stopped at the end.
  for (const wchar_t* pattern : {L"", L"anim\\%s.png"}) {
    window.notes.clear();
    CSequenceLabelUI* label = AddLabel({{L"sequencebkimage", pattern},
                                        {L"sequencecount", L"3"},
                                        {L"sequencespan", L"10"},
                                        {L"bkimage", L"still.png"}});
    label->Start();
    EXPECT_EQ(Shown(label, 10, 3), (std::vector<std::wstring>(3, L"still.png")));
    // The timer still fires on each tick, even though the image never changes.
    EXPECT_EQ(window.notes, (std::vector<std::wstring>(3, L"timer:progressAnLb")));
    label->Stop();
  }
}

TEST_F(SequenceLabelTest, DestroyedLabelLeavesNoTimer) {
  CSequenceLabelUI* label = AddLabel(
      {{L"sequencebkimage", L"anim\\%d.png"}, {L"sequencecount", L"3"}, {L"autostart", L"true"}});
  // No span is set here, so this only needs some tick within 30 ms before the removal.
  headless::AdvanceTime(30);
  ASSERT_FALSE(window.notes.empty());
  window.root()->Remove(label);
  window.notes.clear();
  headless::AdvanceTime(300);
  EXPECT_TRUE(window.notes.empty());
}

TEST_F(SequenceLabelTest, SequenceButtonTravelsBackAndForthByDefault) {
  auto button = std::make_unique<SkinUI::CSequenceButtonUI>();
  button->SetAttribute(L"sequencebkimage", L"anim\\%.3d.png");
  button->SetAttribute(L"sequencecount", L"3");
  // A button has a 60 ms span and a round trip without setting either, unlike the label cases
  // above.
  EXPECT_EQ(button->GetSequenceSpan(), 60);
  EXPECT_EQ(button->GetClass(), L"SequenceButton");
  auto* raw = window.Add(std::move(button), {0, 0, 50, 50});
  raw->Start();
  std::vector<std::wstring> shown;
  for (int i = 0; i < 5; ++i) {
    headless::AdvanceTime(60);
    shown.push_back(raw->GetBkImage());
  }
  EXPECT_EQ(shown, (std::vector<std::wstring>{Frame(0), Frame(1), Frame(2), Frame(1), Frame(0)}));
}

}  // namespace
