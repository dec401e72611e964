#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/text_encoding.h"
#include "skin/controls/edit_model.h"

namespace {

using SkinUI::EditModel;

// A model holding `text` with the selection from `anchor` to `caret`.
EditModel ModelWith(std::wstring_view text, size_t anchor, size_t caret, size_t maxChar = 255) {
  EditModel model;
  model.SetMaxChar(maxChar);
  model.SetText(text);
  model.MoveCaret(anchor, false);
  model.MoveCaret(caret, true);
  return model;
}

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
    EXPECT_EQ(model.HasSelection(), !c.changed && c.anchor != c.caret) << c.what;
  }
}

TEST(EditModelTest, NumberOnlyTakesDigits) {
  EditModel model;
  model.SetNumberOnly(true);
  for (wchar_t ch : std::wstring(L"1a2-3 \x0664"))
    model.TypeChar(ch);
  EXPECT_EQ(model.GetText(), L"123");
  EXPECT_TRUE(model.Paste(L"4-5\r\n6x"));
  EXPECT_EQ(model.GetText(), L"123456");
  model.SelectAll();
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
  model.MoveLeft(false);
  EXPECT_EQ(model.GetCaret(), 0u);
}

TEST(EditModelTest, PasswordShowsStarsAndNeverGivesItsText) {
  EditModel model;
  model.SetPassword(true);
  model.Paste(L"s3cr\U0001F511t");
  EXPECT_EQ(model.GetText(), L"s3cr\U0001F511t");
  EXPECT_EQ(model.DisplayText(), L"******");
  model.SelectAll();
  EXPECT_EQ(model.CopySelection(), L"");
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
  for (const MoveCase& c : cases) {
    EditModel model = ModelWith(L"abcd", c.anchor, c.caret);
    c.move(model);
    EXPECT_EQ(model.GetAnchor(), c.expectedAnchor) << c.what;
    EXPECT_EQ(model.GetCaret(), c.expectedCaret) << c.what;
  }
}

}  // namespace
