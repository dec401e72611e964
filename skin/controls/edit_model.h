// EditModel: the text, caret and selection of a single-line editor, with the rules for
// what may be typed or pasted. It knows nothing of windows or drawing.
//
// Positions count characters (code points: wchar_t holds UTF-32 here) from 0 to the text
// length; the caret sits before the character of its index. The selection runs between
// the anchor and the caret, in either direction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace SkinUI {

class EditModel {
 public:
  // The default limit of characters; 0 means no limit.
  static constexpr size_t kDefaultMaxChar = 255;

  const std::wstring& GetText() const { return text_; }
  // Replaces the text as given (the program's own text is not filtered or cut); the caret
  // goes to the end and the selection is cleared.
  void SetText(std::wstring_view text);

  size_t GetMaxChar() const { return maxChar_; }
  // Later input is limited to `maxChar` characters; the text already there stays.
  void SetMaxChar(size_t maxChar) { maxChar_ = maxChar; }
  bool IsNumberOnly() const { return numberOnly_; }
  void SetNumberOnly(bool numberOnly) { numberOnly_ = numberOnly; }
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool IsPassword() const { return password_; }
  void SetPassword(bool password) { password_ = password; }

  // --- Caret and selection.
  size_t GetCaret() const { return caret_; }
  size_t GetAnchor() const { return anchor_; }
  size_t SelectionStart() const { return std::min(anchor_, caret_); }
  size_t SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  std::wstring GetSelectedText() const;
  // Moves the caret to `pos` (clamped to the text); with `extend` the anchor stays, so the
  // selection grows or shrinks, otherwise the selection is cleared.
  void MoveCaret(size_t pos, bool extend);
  void SelectAll();
  // Without `extend`, Left and Right first collapse a selection onto its start or end.
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  void MoveHome(bool extend) { MoveCaret(0, extend); }
  void MoveEnd(bool extend) { MoveCaret(text_.size(), extend); }

  // --- Edits. Each gives true when the text changed; a read-only model refuses them all.
  // Types one character over the selection: control characters are refused, and so is
  // anything but a digit when number-only, or any character when the limit is reached.
  bool TypeChar(wchar_t ch);
  // Inserts `text` over the selection: line breaks are removed, other control characters
  // and (number-only) non-digits dropped, and the rest cut to the room left by the limit.
  bool Paste(std::wstring_view text);
  bool Backspace();
  bool Delete();
  // Removes the selection and gives its text; empty (and nothing removed) for a password,
  // whose text never leaves the editor, or when read-only.
  std::wstring CutSelection();
  // The selected text as it may be copied: empty for a password.
  std::wstring CopySelection() const;

  // What is shown: the text, or one "*" per character for a password.
  std::wstring DisplayText() const;

 private:
  // How many more characters fit once the selection is replaced.
  size_t Room() const;
  // Replaces the selection with `text` (already filtered and cut); the caret follows it.
  void ReplaceSelection(std::wstring_view text);
  bool Accepts(wchar_t ch) const;

  std::wstring text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  size_t maxChar_ = kDefaultMaxChar;
  bool numberOnly_ = false;
  bool readOnly_ = false;
  bool password_ = false;
};

}  // namespace SkinUI
