/*
 * Checks the single-line edit field at two levels: the EditModel alone and the CEditUI control in
 * a headless window. The model cases build a model with a chosen text, selection and length limit,
 * apply one edit or caret move, and compare the text, caret, anchor and selection against a table.
 * The control cases drive the window through headless keyboard, mouse, clipboard and clock calls.
 * Each input step is followed by RunUntilIdle so its handlers have run before anything is checked.
 * Results are read from the control's text and model, from the notification strings gathered in
 * window_.notes, and from pixels of the rendered frame.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/controls/edit.h"
#include "skin/controls/edit_model.h"
#include "tests/skin/control_test_window.h"

namespace {

using SkinUI::EditModel;

// A model holding `text` with the selection from `anchor` to `caret`.
EditModel ModelWith(std::wstring_view text, size_t anchor, size_t caret, size_t maxChar = 255) {
  // Limit first, then text. MoveCaret(anchor, false) collapses both ends onto the anchor, and
  // MoveCaret(caret, true) extends from there. So an anchor past the caret gives a backward
  // selection, as in the 3,1 cases.
  EditModel model;
  model.SetMaxChar(maxChar);
  model.SetText(text);
  model.MoveCaret(anchor, false);
  model.MoveCaret(caret, true);
  return model;
}

// One table row: the starting model, the edit to apply, whether that edit should report a change,
// and the text and caret expected afterwards.
struct EditCase {
  const char* what;
  std::wstring text;
  size_t anchor;
  size_t caret;
  size_t maxChar;
  std::function<bool(EditModel&)> edit;
  bool changed;
  std::wstring expected;
  size_t expectedCaret;
};

TEST(EditModelTest, EditsFollowCaretSelectionAndLimit) {
  // Worked rows: over "abcd" with 1..3 selected, typing X replaces "bc" and leaves the caret at 2.
  // With limit 5, pasting into "ab" fits only "123", so the caret is 1+3=4. With "bcd" of "abcde"
  // selected, removing it frees three places for "a123e". Positions count wchar_t units, so the
  // character outside the BMP moves the caret by one.
  const EditCase cases[] = {
      {"type at the caret", L"ac", 1, 1, 255, [](EditModel& m) { return m.TypeChar(L'b'); }, true,
       L"abc", 2},
      {"type over a selection", L"abcd", 1, 3, 255, [](EditModel& m) { return m.TypeChar(L'X'); },
       true, L"aXd", 2},
      {"type over a backward selection", L"abcd", 3, 1, 255,
       [](EditModel& m) { return m.TypeChar(L'X'); }, true, L"aXd", 2},
      {"type a character outside the BMP", L"", 0, 0, 255,
       [](EditModel& m) { return m.TypeChar(L'\U0001F600'); }, true, L"\U0001F600", 1},
      {"control character refused", L"ab", 2, 2, 255,
       [](EditModel& m) { return m.TypeChar(L'\x7F'); }, false, L"ab", 2},
      {"type at the limit refused", L"abc", 3, 3, 3, [](EditModel& m) { return m.TypeChar(L'd'); },
       false, L"abc", 3},
      {"type over a selection at the limit", L"abc", 0, 1, 3,
       [](EditModel& m) { return m.TypeChar(L'x'); }, true, L"xbc", 1},
      {"no limit when 0", std::wstring(300, L'a'), 300, 300, 0,
       [](EditModel& m) { return m.TypeChar(L'b'); }, true, std::wstring(300, L'a') + L"b", 301},
      {"backspace at the start", L"ab", 0, 0, 255, [](EditModel& m) { return m.Backspace(); },
       false, L"ab", 0},
      {"backspace at the end", L"ab", 2, 2, 255, [](EditModel& m) { return m.Backspace(); }, true,
       L"a", 1},
      {"backspace removes the selection only", L"abcd", 1, 3, 255,
       [](EditModel& m) { return m.Backspace(); }, true, L"ad", 1},
      {"delete at the end", L"ab", 2, 2, 255, [](EditModel& m) { return m.Delete(); }, false, L"ab",
       2},
      {"delete at the start", L"ab", 0, 0, 255, [](EditModel& m) { return m.Delete(); }, true, L"b",
       0},
      {"delete removes the selection only", L"abcd", 3, 1, 255,
       [](EditModel& m) { return m.Delete(); }, true, L"ad", 1},
      {"paste drops line breaks", L"[]", 1, 1, 255,
       [](EditModel& m) { return m.Paste(L"one\r\ntwo\nthree\r"); }, true, L"[onetwothree]", 12},
      {"paste is cut at the limit", L"ab", 1, 1, 5, [](EditModel& m) { return m.Paste(L"123456"); },
       true, L"a123b", 4},
      {"paste counts the replaced selection as room", L"abcde", 1, 4, 5,
       [](EditModel& m) { return m.Paste(L"123456"); }, true, L"a123e", 4},
      {"paste of only line breaks keeps the selection", L"abc", 0, 3, 255,
       [](EditModel& m) { return m.Paste(L"\r\n"); }, false, L"abc", 3},
      {"paste into a full model", L"abc", 3, 3, 3, [](EditModel& m) { return m.Paste(L"d"); },
       false, L"abc", 3},
  };
  for (const EditCase& c : cases) {
    EditModel model = ModelWith(c.text, c.anchor, c.caret, c.maxChar);
    EXPECT_EQ(c.edit(model), c.changed) << c.what;
    EXPECT_EQ(model.GetText(), c.expected) << c.what;
    EXPECT_EQ(model.GetCaret(), c.expectedCaret) << c.what;
    // A change always ends with no selection. An unchanged model keeps a selection exactly when it
    // started with one.
    EXPECT_EQ(model.HasSelection(), !c.changed && c.anchor != c.caret) << c.what;
  }
}

TEST(EditModelTest, NumberOnlyTakesDigits) {
  EditModel model;
  model.SetNumberOnly(true);
  // Only 1, 2 and 3 are kept. Letters, '-', the space and the final non-ASCII character are all
  // dropped.
  for (wchar_t ch : std::wstring(L"1a2-3 \x0664"))
    model.TypeChar(ch);
  EXPECT_EQ(model.GetText(), L"123");
  // Paste filters rather than refuses: it keeps 4, 5 and 6, drops the rest and still reports a
  // change.
  EXPECT_TRUE(model.Paste(L"4-5\r\n6x"));
  EXPECT_EQ(model.GetText(), L"123456");
  model.SelectAll();
  // Text with no digits at all pastes nothing, reports no change and leaves the selection as it
  // was.
  EXPECT_FALSE(model.Paste(L"abc"));
  EXPECT_EQ(model.GetSelectedText(), L"123456");
}

TEST(EditModelTest, ReadOnlyRefusesEveryEditButKeepsSelectionAndCopy) {
  EditModel model = ModelWith(L"fixed", 0, 5);
  model.SetReadOnly(true);
  EXPECT_FALSE(model.TypeChar(L'x'));
  EXPECT_FALSE(model.Paste(L"x"));
  EXPECT_FALSE(model.Backspace());
  EXPECT_FALSE(model.Delete());
  EXPECT_EQ(model.CutSelection(), L"");
  EXPECT_EQ(model.GetText(), L"fixed");
  EXPECT_EQ(model.CopySelection(), L"fixed");
  // Caret moves still work when read-only: Left without Shift collapses the 0..5 selection onto
  // its start.
  model.MoveLeft(false);
  EXPECT_EQ(model.GetCaret(), 0u);
}

TEST(EditModelTest, PasswordShowsStarsAndNeverGivesItsText) {
  EditModel model;
  model.SetPassword(true);
  model.Paste(L"s3cr\U0001F511t");
  EXPECT_EQ(model.GetText(), L"s3cr\U0001F511t");
  // One star per wchar_t unit: the six units of the text give six stars.
  EXPECT_EQ(model.DisplayText(), L"******");
  model.SelectAll();
  EXPECT_EQ(model.CopySelection(), L"");
  // Cut with a password gives nothing and removes nothing, so the text stays whole.
  EXPECT_EQ(model.CutSelection(), L"");
  EXPECT_EQ(model.GetText(), L"s3cr\U0001F511t");
  model.SetPassword(false);
  EXPECT_EQ(model.DisplayText(), L"s3cr\U0001F511t");
  EXPECT_EQ(model.CutSelection(), L"s3cr\U0001F511t");
  EXPECT_EQ(model.GetText(), L"");
}

TEST(EditModelTest, CaretMovesAndSelects) {
  struct MoveCase {
    const char* what;
    size_t anchor;
    size_t caret;
    std::function<void(EditModel&)> move;
    size_t expectedAnchor;
    size_t expectedCaret;
  };
  const MoveCase cases[] = {
      {"left", 2, 2, [](EditModel& m) { m.MoveLeft(false); }, 1, 1},
      {"left at the start", 0, 0, [](EditModel& m) { m.MoveLeft(false); }, 0, 0},
      {"right at the end", 4, 4, [](EditModel& m) { m.MoveRight(false); }, 4, 4},
      {"shift+left grows", 2, 2, [](EditModel& m) { m.MoveLeft(true); }, 2, 1},
      {"shift+right shrinks a backward selection", 3, 1, [](EditModel& m) { m.MoveRight(true); }, 3,
       2},
      {"left collapses onto the start", 1, 3, [](EditModel& m) { m.MoveLeft(false); }, 1, 1},
      {"right collapses onto the end", 3, 1, [](EditModel& m) { m.MoveRight(false); }, 3, 3},
      {"shift+home", 2, 3, [](EditModel& m) { m.MoveHome(true); }, 2, 0},
      {"shift+end", 2, 1, [](EditModel& m) { m.MoveEnd(true); }, 2, 4},
      {"end", 1, 2, [](EditModel& m) { m.MoveEnd(false); }, 4, 4},
      {"select all", 2, 2, [](EditModel& m) { m.SelectAll(); }, 0, 4},
      {"caret beyond the text", 0, 0, [](EditModel& m) { m.MoveCaret(99, false); }, 4, 4},
  };
  // Every row starts from "abcd", so 4 is the end position. MoveCaret(99) clamps there and also
  // drags the anchor to 4.
  for (const MoveCase& c : cases) {
    EditModel model = ModelWith(L"abcd", c.anchor, c.caret);
    c.move(model);
    EXPECT_EQ(model.GetAnchor(), c.expectedAnchor) << c.what;
    EXPECT_EQ(model.GetCaret(), c.expectedCaret) << c.what;
  }
}

// --- The field in a window.

using Notes = std::vector<std::wstring>;
namespace headless = platform::headless;

class EditControlTest : public testing::Test {
 protected:
  // The field's box in window coordinates. The y of 35 used by the clicks below lies between its
  // top of 20 and bottom of 50.
  static constexpr platform::Rect kBox{20, 20, 220, 50};

  void SetUp() override {
    auto edit = std::make_unique<SkinUI::CEditUI>();
    edit->SetName(L"path");
    edit->SetAttribute(L"textpadding", L"4,0,4,0");
    edit_ = window_.Add(std::move(edit), kBox);
    // Renders once so the control has its place in the window before any input arrives.
    window_.Frame();
  }

  // Ctrl+`letter` as the keyboard gives it.
  void Control(uint32_t letter) {
    // Ctrl stays held across the letter's press, which is how a shortcut such as Ctrl+V reaches
    // the field.
    headless::KeyDown(window_.window(), platform::kVkControl);
    headless::PressKey(window_.window(), letter);
    headless::KeyUp(window_.window(), platform::kVkControl);
    headless::RunUntilIdle();
  }

  void Type(const std::wstring& text) {
    headless::TypeText(window_.window(), text);
    headless::RunUntilIdle();
  }

  void Press(uint32_t key) {
    headless::PressKey(window_.window(), key);
    headless::RunUntilIdle();
  }

  void Focus() {
    // A click near the right edge focuses the field and puts the caret at the end of its text.
    // Notes are cleared afterwards, so any sent by the focus change are not counted by the tests.
    headless::Click(window_.window(), {kBox.right - 2, 35});
    headless::RunUntilIdle();
    window_.notes.clear();
  }

  // A 400x120 headless window holding the controls; it records notifications as "kind:name"
  // strings in notes.
  SkinTest::ControlTestWindow window_{{400, 120}};
  SkinUI::CEditUI* edit_ = nullptr;
};

TEST_F(EditControlTest, ClickTypeAndEnterNotifyTheWindow) {
  Focus();
  ASSERT_TRUE(edit_->IsFocused());
  Type(L"ab");
  // Trace: typing gives "ab" with two notes, Backspace gives "a", Left moves to 0 and the first
  // Delete empties the field, for four text changes in all. The second Delete changes nothing and
  // sends no note, and Return adds the fifth note.
  Press(platform::kVkBack);
  Press(platform::kVkLeft);
  Press(platform::kVkDelete);  // the caret is at the start: removes "a"
  Press(platform::kVkDelete);  // nothing after the caret any more: no change
  Press(platform::kVkReturn);
  EXPECT_EQ(edit_->GetText(), L"");
  EXPECT_EQ(window_.notes, (Notes{L"textchanged:path", L"textchanged:path", L"textchanged:path",
                                  L"textchanged:path", L"return:path"}));
}

TEST_F(EditControlTest, ThePointerPlacesTheCaretAndSelects) {
  edit_->SetText(L"0123456789");
  Focus();
  EXPECT_EQ(edit_->GetModel().GetCaret(), 10u);
  // A click one pixel inside the left edge lands before the first character, at caret 0.
  headless::Click(window_.window(), {kBox.left + 1, 35});
  headless::RunUntilIdle();
  EXPECT_EQ(edit_->GetModel().GetCaret(), 0u);
  EXPECT_FALSE(edit_->GetModel().HasSelection());
  // A drag from the start to the far right selects everything.
  headless::MouseDown(window_.window(), {kBox.left + 1, 35});
  // The drag ends 40 pixels past the right edge; the caret stops at the text's end, 10.
  headless::MouseMove(window_.window(), {kBox.right + 40, 35});
  headless::MouseUp(window_.window(), {kBox.right + 40, 35});
  headless::RunUntilIdle();
  EXPECT_EQ(edit_->GetModel().GetSelectedText(), L"0123456789");
  headless::Click(window_.window(), {kBox.left + 1, 35});
  // The double click selects the whole run of digits, since it holds no break.
  headless::DoubleClick(window_.window(), {kBox.left + 1, 35});
  headless::RunUntilIdle();
  EXPECT_EQ(edit_->GetModel().GetSelectedText(), L"0123456789");
  // Shift+Left shrinks the selection from the caret's end.
  headless::KeyDown(window_.window(), platform::kVkShift);
  // With the caret at 10 and the anchor at 0, Shift+Left moves the caret to 9, dropping the final
  // digit.
  Press(platform::kVkLeft);
  headless::KeyUp(window_.window(), platform::kVkShift);
  EXPECT_EQ(edit_->GetModel().GetSelectedText(), L"012345678");
  // Moving the caret and selecting send no notes; only text changes do.
  EXPECT_TRUE(window_.notes.empty());
}

TEST_F(EditControlTest, TheClipboardCutsCopiesAndPastes) {
  edit_->SetAttribute(L"maxchar", L"6");
  Focus();
  platform::SetClipboardText(L"ab\r\ncd");
  // The line break is dropped on paste, giving four characters.
  Control('V');
  EXPECT_EQ(edit_->GetText(), L"abcd");
  platform::SendMessage(window_.window(), platform::kWmPaste, 0, 0);
  // The second paste comes by message rather than by key. Only two of its four characters fit
  // under the limit of 6.
  EXPECT_EQ(edit_->GetText(), L"abcdab");  // cut at maxchar
  Control('A');
  Control('X');
  EXPECT_EQ(edit_->GetText(), L"");
  EXPECT_EQ(platform::GetClipboardText(), L"abcdab");
  Type(L"xyz");
  Control('A');
  Control('C');
  EXPECT_EQ(platform::GetClipboardText(), L"xyz");
  // Six notes: two pastes, one cut and three typed letters. Select-all and copy add none.
  EXPECT_EQ(window_.notes, (Notes(6, L"textchanged:path")));
}

TEST_F(EditControlTest, APasswordNeverReachesTheClipboard) {
  edit_->SetAttribute(L"password", L"true");
  Focus();
  Type(L"secret");
  platform::SetClipboardText(L"before");
  Control('A');
  Control('C');
  Control('X');
  // Neither copy nor cut from a password field writes the clipboard, and the cut removes nothing.
  EXPECT_EQ(platform::GetClipboardText(), L"before");
  EXPECT_EQ(edit_->GetText(), L"secret");
}

TEST_F(EditControlTest, ReadOnlyAndNumberOnlyRefuseWhatTheyMust) {
  edit_->SetAttribute(L"numberonly", L"true");
  Focus();
  Type(L"1a2");
  EXPECT_EQ(edit_->GetText(), L"12");
  edit_->SetAttribute(L"readonly", L"true");
  Type(L"3");
  Press(platform::kVkBack);
  EXPECT_EQ(edit_->GetText(), L"12");
  // Only '1' and '2' changed the text. The refused 'a', the '3' typed after read-only and the
  // refused Backspace sent no notes.
  EXPECT_EQ(window_.notes, (Notes(2, L"textchanged:path")));
}

TEST_F(EditControlTest, TheLineScrollsToKeepTheCaretInView) {
  Focus();
  const std::wstring longText(80, L'W');
  // Eighty Ws are wider than the field's 200 pixels minus the 4+4 text padding, so the line has to
  // scroll.
  Type(longText);
  // The end of the text is in view: a click at the field's right edge lands there.
  headless::Click(window_.window(), {kBox.right - 5, 35});
  headless::RunUntilIdle();
  EXPECT_EQ(edit_->GetModel().GetCaret(), longText.size());
  // Home scrolls the line back to its start, so a click near the left edge then lands at 0.
  Press(platform::kVkHome);
  headless::Click(window_.window(), {kBox.left + 5, 35});
  headless::RunUntilIdle();
  EXPECT_EQ(edit_->GetModel().GetCaret(), 0u);
}

TEST_F(EditControlTest, TheCaretBlinksOnTheManagersTimer) {
  edit_->SetAttribute(L"textcolor", L"#FF000000");
  Focus();
  // Text padding of 4 puts the caret of an empty field at the box's left edge plus 4.
  const platform::Point caret{kBox.left + 4, 35};  // an empty field: the caret at the start
  EXPECT_EQ(window_.Pixel(caret), 0xFF000000u);
  // One blink interval hides the caret, leaving 0xFFFFFFFF at its pixel; the next interval shows
  // it again.
  headless::AdvanceTime(SkinUI::CEditUI::kCaretBlinkMs);
  EXPECT_EQ(window_.Pixel(caret), 0xFFFFFFFFu);
  headless::AdvanceTime(SkinUI::CEditUI::kCaretBlinkMs);
  EXPECT_EQ(window_.Pixel(caret), 0xFF000000u);
  // No blinking without the focus.
  edit_->GetManager()->SetFocus(nullptr);
  headless::AdvanceTime(SkinUI::CEditUI::kCaretBlinkMs * 3);
  EXPECT_NE(window_.Pixel(caret), 0xFF000000u);
  EXPECT_TRUE(window_.notes.empty());
}

TEST_F(EditControlTest, TheCaretSettlesAfterAWhileAndBlinksAgainOnTyping) {
  edit_->SetAttribute(L"textcolor", L"#FF000000");
  Focus();
  const platform::Point caret{kBox.left + 4, 35};  // an empty field: the caret at the start
  // The total time the caret blinks before it settles: the interval times the number of blinks.
  const uint32_t blinking = SkinUI::CEditUI::kCaretBlinkMs * SkinUI::CEditUI::kCaretBlinks;
  // The timers taken over a minute after `blinking` has passed.
  auto timersAtRest = [blinking] {
    headless::AdvanceTime(blinking);
    const uint64_t before = platform::GetLoopCounts().timers;
    headless::AdvanceTime(60 * 1000);
    return platform::GetLoopCounts().timers - before;
  };
  EXPECT_EQ(timersAtRest(), 0u);
  EXPECT_EQ(window_.Pixel(caret), 0xFF000000u) << "settled on, not off";
  // A key moves the caret: it blinks again, and settles again.
  Press(platform::kVkEnd);
  // A caret move restarts the blinking: over one interval exactly one timer fires and the caret is
  // hidden.
  const uint64_t before = platform::GetLoopCounts().timers;
  headless::AdvanceTime(SkinUI::CEditUI::kCaretBlinkMs);
  EXPECT_EQ(window_.Pixel(caret), 0xFFFFFFFFu);
  EXPECT_EQ(platform::GetLoopCounts().timers - before, 1u);
  EXPECT_EQ(timersAtRest(), 0u);
  EXPECT_EQ(window_.Pixel(caret), 0xFF000000u);
}

// Fields as they show: a tip, a focused field with a selection, a scrolled line and a
// password, written to $QUORVANE_EDIT_PNG to be looked at.
TEST_F(EditControlTest, FieldsShowTipSelectionScrollAndPassword) {
  // Each added field gets a one-pixel grey border and a white background. window_.Add returns a
  // raw pointer to the control it places.
  auto add = [this](const wchar_t* name, const platform::Rect& box) {
    auto edit = std::make_unique<SkinUI::CEditUI>();
    edit->SetName(name);
    edit->SetAttribute(L"textpadding", L"4,0,4,0");
    edit->SetAttribute(L"bordersize", L"1");
    edit->SetAttribute(L"bordercolor", L"#FF8C8C8C");
    edit->SetAttribute(L"bkcolor", L"#FFFFFFFF");
    return window_.Add(std::move(edit), box);
  };
  SkinUI::CEditUI* tip = add(L"tip", {20, 60, 220, 90});
  tip->SetAttribute(L"tipvalue", L"Choose a folder");
  SkinUI::CEditUI* scrolled = add(L"scrolled", {240, 20, 380, 50});
  scrolled->SetText(L"/home/user/Applications/Vaelquist/bin");
  SkinUI::CEditUI* password = add(L"password", {240, 60, 380, 90});
  password->SetAttribute(L"password", L"true");
  password->SetText(L"secret");
  edit_->SetAttribute(L"bordersize", L"1");
  edit_->SetAttribute(L"bordercolor", L"#FF8C8C8C");
  edit_->SetAttribute(L"focusbordercolor", L"#FF3C8CE6");
  edit_->SetText(L"Vaelquist 设置");
  Focus();
  // Selects the first nine characters, the first word, so the sampled pixel falls on the
  // selection's background.
  edit_->SetSel(0, 9);
  platform::SurfacePtr frame = window_.Frame();
  // The selection's background above the small letters of the first word.
  EXPECT_EQ(window_.Pixel({kBox.left + 16, kBox.top + 8}), 0xFF3399FFu);

  if (const char* path = std::getenv("QUORVANE_EDIT_PNG")) {
    // The scrolled field is shown focused, with its end in view, in a second picture row.
    cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 240);
    cairo_t* cr = cairo_create(shot);
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_paint(cr);
    cairo_set_source_surface(cr, frame.get(), 0, 0);
    cairo_paint(cr);
    // A click at x 375 falls inside the scrolled field (240..380) and focuses it. Its redrawn
    // frame is painted at y 120.
    headless::Click(window_.window(), {375, 35});
    cairo_set_source_surface(cr, window_.Frame().get(), 0, 120);
    cairo_paint(cr);
    cairo_destroy(cr);
    EXPECT_EQ(cairo_surface_write_to_png(shot, path), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(shot);
  }
}

}  // namespace
