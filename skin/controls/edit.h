// CEditUI ("Edit"): a single-line text field. It paints like a label with its state images
// and, while it has the keyboard focus, is its own editor: a blinking caret, typing,
// selection with the keys and the pointer, the clipboard, and horizontal scrolling that
// keeps the caret in view. What may be typed is EditModel's business.
//
// Attributes: "normalimage", "hotimage", "focusedimage", "disabledimage", "readonly",
// "numberonly", "password", "autoselall", "maxchar" (255; 0: no limit), "nativebkcolor"
// (the field's background while editing), "nativetextcolor" (the text's colour while
// editing), "tipvalue" (shown when the field is empty and not focused) and
// "tipvaluecolor".
//
// Notifications: "textchanged" after every change the user makes, "return" on Enter.
#pragma once

#include <memory>

#include "skin/controls/edit_model.h"
#include "skin/controls/label.h"
#include "skin/core/draw_info.h"

namespace SkinUI {

class CEditTextLayout;

class CEditUI : public CLabelUI, public IMessageFilterUI {
 public:
  // The caret's blink timer and its half period.
  static constexpr uint32_t kCaretTimerId = 2120;
  static constexpr uint32_t kCaretBlinkMs = 530;
  // Half periods the caret blinks after the last move (about ten seconds, as desktops do);
  // then it stays on without a timer until the next move or focus.
  static constexpr int kCaretBlinks = 20;

  CEditUI();
  ~CEditUI() override;

  std::wstring_view GetClass() const override { return L"Edit"; }
  bool TakesInput() const override { return true; }

  // The program's own text: not filtered, no "textchanged".
  void SetText(std::wstring_view text) override;
  const EditModel& GetModel() const { return model_; }
  void SetMaxChar(size_t maxChar) { model_.SetMaxChar(maxChar); }
  void SetReadOnly(bool readOnly);
  void SetNumberOnly(bool numberOnly) { model_.SetNumberOnly(numberOnly); }
  void SetPassword(bool password);
  bool IsAutoSelAll() const { return autoSelAll_; }
  void SetAutoSelAll(bool autoSelAll) { autoSelAll_ = autoSelAll; }
  const std::wstring& GetTipValue() const { return tipValue_; }
  void SetTipValue(std::wstring_view tip);
  // Selects [start, end) of the text (clamped); the caret goes to `end`.
  void SetSel(size_t start, size_t end);

  // --- CControlUI.
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;
  // A field sits close to its neighbours: its mark lies along its own edge, inside it.
  void PaintFocusMark(cairo_t* cr) override;
  Rect FocusMarkArea() const override { return rect_; }

  // --- IMessageFilterUI: a paste message sent to the window while this field edits.
  intptr_t MessageHandler(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;

 private:
  bool IsEditing() const;
  // The area the text lies in: the item rectangle less the text padding.
  Rect TextArea() const;
  std::unique_ptr<CEditTextLayout> MakeLayout(cairo_t* cr) const;
  // Where the line starts, relative to the text area's left edge.
  int LineOffset(const CEditTextLayout& layout) const;
  size_t IndexAtPoint(Point pt) const;

  void OnSetFocus();
  void OnKillFocus();
  void OnPointerDown(const TEventUI& event);
  void OnKeyDown(uint32_t key);
  void OnChar(wchar_t ch);
  void Copy() const;
  void Paste();
  // After every caret move or change: the caret shows at once and stays in view.
  void CaretMoved();
  void TextChanged();

  EditModel model_;
  TDrawInfo normalImage_;
  TDrawInfo hotImage_;
  TDrawInfo focusedImage_;
  TDrawInfo disabledImage_;
  std::wstring tipValue_;
  uint32_t tipValueColor_ = 0xFFBAC0C5;
  uint32_t nativeBkColor_ = 0xFFFFFFFF;
  uint32_t nativeTextColor_ = 0;
  bool autoSelAll_ = false;

  // Editing state.
  int scroll_ = 0;  // pixels of the line scrolled out on the left
  bool caretOn_ = false;
  int caretBlinksLeft_ = 0;
  bool dragging_ = false;
  bool focusedByPress_ = false;  // the focus came with the press being handled
  bool shiftDown_ = false;       // the keys' own modifier state, seen while focused
};

}  // namespace SkinUI
