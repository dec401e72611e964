/*
 * Applies EditModel's rules to one wide string and two positions, the caret and the anchor. Moves
 * only change the positions, while every edit ends in ReplaceSelection, which leaves the caret
 * after the inserted text with nothing selected. Typing and pasting pass each character through
 * Accepts and stop at Room, so the limit counts the text as it will be once the selection is gone.
 */
#include "skin/controls/edit_model.h"

#include <algorithm>

namespace SkinUI {
namespace {

// Carriage return, line feed and 0x85 are already controls; Accepts tests both functions so that
// the Unicode line and paragraph separators are refused too.
bool IsLineBreak(wchar_t ch) {
  return ch == L'\r' || ch == L'\n' || ch == 0x2028 || ch == 0x2029 || ch == 0x85;
}

bool IsControl(wchar_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

}  // namespace

void EditModel::SetText(std::wstring_view text) {
  text_ = text;
  caret_ = anchor_ = text_.size();
}

std::wstring EditModel::GetSelectedText() const {
  return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void EditModel::MoveCaret(size_t pos, bool extend) {
  caret_ = std::min(pos, text_.size());
  if (!extend)
    anchor_ = caret_;
}

void EditModel::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void EditModel::MoveLeft(bool extend) {
  if (!extend && HasSelection())
    MoveCaret(SelectionStart(), false);
  else
    MoveCaret(caret_ > 0 ? caret_ - 1 : 0, extend);
}

void EditModel::MoveRight(bool extend) {
  if (!extend && HasSelection())
    MoveCaret(SelectionEnd(), false);
  else
    MoveCaret(caret_ + 1, extend);
}

bool EditModel::Accepts(wchar_t ch) const {
  if (IsControl(ch) || IsLineBreak(ch))
    return false;
  return !numberOnly_ || (ch >= L'0' && ch <= L'9');
}

size_t EditModel::Room() const {
  if (maxChar_ == 0)
    return std::wstring::npos;
  // Example: limit 5, a text of 4 with 2 selected: kept is 2 and room is 3. A text set longer than
  // the limit leaves a room of 0.
  const size_t kept = text_.size() - (SelectionEnd() - SelectionStart());
  return kept >= maxChar_ ? 0 : maxChar_ - kept;
}

void EditModel::ReplaceSelection(std::wstring_view text) {
  const size_t start = SelectionStart();
  text_.replace(start, SelectionEnd() - start, text);
  caret_ = anchor_ = start + text.size();
}

bool EditModel::TypeChar(wchar_t ch) {
  if (readOnly_ || !Accepts(ch) || Room() == 0)
    return false;
  ReplaceSelection(std::wstring_view(&ch, 1));
  return true;
}

bool EditModel::Paste(std::wstring_view text) {
  if (readOnly_)
    return false;
  std::wstring kept;
  const size_t room = Room();
  // Characters are tested one by one, so with a room of 2, pasting "a\nbc" keeps "ab".
  for (wchar_t ch : text) {
    if (kept.size() >= room)
      break;
    if (Accepts(ch))
      kept += ch;
  }
  // Nothing to insert leaves the selection in place instead of deleting it.
  if (kept.empty())
    return false;
  ReplaceSelection(kept);
  return true;
}

bool EditModel::Backspace() {
  if (readOnly_)
    return false;
  if (!HasSelection()) {
    if (caret_ == 0)
      return false;
    // With nothing selected, the anchor is put one character back, so ReplaceSelection removes
    // exactly that character and the caret ends where the anchor was.
    anchor_ = caret_ - 1;
  }
  ReplaceSelection({});
  return true;
}

bool EditModel::Delete() {
  if (readOnly_)
    return false;
  if (!HasSelection()) {
    if (caret_ >= text_.size())
      return false;
    anchor_ = caret_ + 1;
  }
  ReplaceSelection({});
  return true;
}

std::wstring EditModel::CutSelection() {
  if (readOnly_ || password_ || !HasSelection())
    return {};
  std::wstring cut = GetSelectedText();
  ReplaceSelection({});
  return cut;
}

std::wstring EditModel::CopySelection() const {
  return password_ ? std::wstring() : GetSelectedText();
}

std::wstring EditModel::DisplayText() const {
  return password_ ? std::wstring(text_.size(), L'*') : text_;
}

}  // namespace SkinUI
