/*
 * Implements a single-line text field on top of a label. model_ keeps the text, caret and
 * selection and does the editing, while the label's text is kept equal to the model's so the base
 * label sees the same string. Each measure or paint builds a text layout from the model's display
 * text, and scroll_ shifts it horizontally so the caret stays in view. While focused, the field
 * filters window messages to catch paste messages, and a timer blinks the caret a limited number
 * of times after each move before it stays solid.
 */
#include "skin/controls/edit.h"

#include <cairo.h>

#include <algorithm>

#include "platform/window_system.h"
#include "skin/controls/edit_text_layout.h"
#include "skin/core/attribute_values.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

// The selection's colours while editing.
constexpr uint32_t kSelectionBk = 0xFF3399FF;
constexpr uint32_t kSelectionText = 0xFFFFFFFF;

// The control characters of the editing keys (Ctrl+letter gives letter - 'A' + 1).
constexpr wchar_t kCtrlA = 0x01;
constexpr wchar_t kCtrlC = 0x03;
constexpr wchar_t kCtrlV = 0x16;
constexpr wchar_t kCtrlX = 0x18;

}  // namespace

CEditUI::CEditUI() = default;

CEditUI::~CEditUI() {
  // The filter is added on focus, so a field destroyed while focused must take it off here.
  if (manager_ != nullptr)
    manager_->RemoveMessageFilter(this);
}

void CEditUI::SetText(std::wstring_view text) {
  model_.SetText(text);
  CLabelUI::SetText(text);
  CaretMoved();
}

void CEditUI::SetReadOnly(bool readOnly) {
  model_.SetReadOnly(readOnly);
  Invalidate();
}

void CEditUI::SetPassword(bool password) {
  model_.SetPassword(password);
  CaretMoved();
  Invalidate();
}

void CEditUI::SetTipValue(std::wstring_view tip) {
  tipValue_ = tip;
  Invalidate();
}

void CEditUI::SetSel(size_t start, size_t end) {
  model_.MoveCaret(start, false);
  // The first move collapses the selection at start and the second extends it, leaving start..end
  // selected with the caret at end.
  model_.MoveCaret(end, true);
  CaretMoved();
}

void CEditUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  if (!enabled && manager_ != nullptr) {
    // A disabled field no longer edits, so the blink timer and any drag stop here.
    manager_->KillTimer(this, kCaretTimerId);
    caretOn_ = false;
    dragging_ = false;
  }
}

bool CEditUI::IsEditing() const {
  return focused_ && IsEnabled() && manager_ != nullptr;
}

Rect CEditUI::TextArea() const {
  Rect rc{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
          rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
  // Paddings wider or taller than the control collapse the area to zero size instead of inverting
  // it.
  rc.right = std::max(rc.right, rc.left);
  rc.bottom = std::max(rc.bottom, rc.top);
  return rc;
}

std::unique_ptr<CEditTextLayout> CEditUI::MakeLayout(cairo_t* cr) const {
  return std::make_unique<CEditTextLayout>(cr, manager_->GetFont(font_), model_.DisplayText());
}

int CEditUI::LineOffset(const CEditTextLayout& layout) const {
  const int room = TextArea().Width();
  // With 100 pixels of room and a 39-pixel text, width is 40; centred, the text starts 30 pixels
  // in.
  const int width = layout.Width() + 1;  // the caret after the last character
  if (width > room)
    return IsEditing() ? -scroll_ : 0;
  if (textStyle_ & platform::kDtCenter)
    return (room - width) / 2;
  if (textStyle_ & platform::kDtRight)
    return room - width;
  return 0;
}

size_t CEditUI::IndexAtPoint(Point pt) const {
  const auto layout = MakeLayout(manager_->GetMeasureContext());
  // The point becomes a layout x by removing the area's left edge and the line offset.
  return layout->IndexAt(pt.x - TextArea().left - LineOffset(*layout));
}

void CEditUI::CaretMoved() {
  if (!IsEditing())
    return;
  const auto layout = MakeLayout(manager_->GetMeasureContext());
  const int room = TextArea().Width();
  const int width = layout->Width() + 1;
  if (width <= room) {
    scroll_ = 0;
  } else {
    const int caret = layout->CaretX(model_.GetCaret());
    if (caret < scroll_)
      scroll_ = caret;
    else if (caret + 1 > scroll_ + room)
      scroll_ = caret + 1 - room;
    // With 100 pixels of room, a 250-pixel line and the caret at 120 with scroll 0, scroll becomes
    // 21, and the clamp keeps it within 0 to 150.
    scroll_ = std::clamp(scroll_, 0, width - room);
  }
  // The caret shows at once after every move and blinks from there.
  caretOn_ = true;
  caretBlinksLeft_ = kCaretBlinks;
  manager_->KillTimer(this, kCaretTimerId);
  manager_->SetTimer(this, kCaretTimerId, kCaretBlinkMs);
  Invalidate();
}

void CEditUI::TextChanged() {
  // The label's text is refreshed from the model before the caret and notification use it.
  CLabelUI::SetText(model_.GetText());
  CaretMoved();
  // Last: the window's handler may destroy this field.
  manager_->SendNotify(this, L"textchanged");
}

void CEditUI::DoEvent(TEventUI& event) {
  const bool pointer = event.type == EventType::kButtonDown ||
                       event.type == EventType::kDoubleClick ||
                       event.type == EventType::kButtonUp || event.type == EventType::kMouseMove ||
                       event.type == EventType::kMouseEnter || event.type == EventType::kMouseLeave;
  if (pointer && !IsMouseEnabled()) {
    // A field that ignores the mouse hands pointer events to its parent unchanged.
    if (parent_ != nullptr)
      parent_->DoEvent(event);
    return;
  }
  const bool justFocused = focusedByPress_;
  // focusedByPress_ is set by OnSetFocus and consumed by the very next event, so only a press
  // arriving right after the focus sees it.
  focusedByPress_ = false;
  switch (event.type) {
    case EventType::kSetFocus:
      CLabelUI::DoEvent(event);
      OnSetFocus();
      return;
    case EventType::kKillFocus:
      OnKillFocus();
      CLabelUI::DoEvent(event);
      return;
    case EventType::kTimer:
      if (event.wParam != kCaretTimerId)
        break;
      // Each tick flips the caret; outside editing it is forced off.
      caretOn_ = !caretOn_ && IsEditing();
      if (--caretBlinksLeft_ <= 0 || !IsEditing()) {
        // Solid from here on: a field at rest wakes nobody.
        caretOn_ = IsEditing();
        manager_->KillTimer(this, kCaretTimerId);
      }
      Invalidate();
      return;
    case EventType::kSetCursor:
      if (IsEnabled() && manager_->GetPaintWindow() != nullptr) {
        platform::SetCursor(manager_->GetPaintWindow(), platform::Cursor::kIBeam);
        return;
      }
      break;
    case EventType::kMouseEnter:
    case EventType::kMouseLeave:
      // Only an enabled field turns hot on entry; leaving always clears the flag.
      state_ = (event.type == EventType::kMouseEnter && IsEnabled()) ? (state_ | kStateHot)
                                                                     : (state_ & ~kStateHot);
      Invalidate();
      return;
    case EventType::kButtonDown:
      // A press that focuses an "autoselall" field keeps the whole text selected.
      if (IsEditing() && !(justFocused && autoSelAll_))
        OnPointerDown(event);
      return;
    case EventType::kDoubleClick:
      if (IsEditing()) {
        dragging_ = false;
        model_.SelectAll();
        CaretMoved();
      }
      return;
    case EventType::kMouseMove:
      if (dragging_ && IsEditing()) {
        model_.MoveCaret(IndexAtPoint(event.mouse), true);
        CaretMoved();
      }
      return;
    case EventType::kButtonUp:
      dragging_ = false;
      return;
    case EventType::kKeyDown:
      if (IsEditing())
        OnKeyDown(static_cast<uint32_t>(event.key));
      return;
    case EventType::kKeyUp:
      // Shift's state is tracked from these key events alone, so Shift+arrow extends the selection
      // only after a Shift key-down was seen while editing.
      if (static_cast<uint32_t>(event.key) == platform::kVkShift)
        shiftDown_ = false;
      return;
    case EventType::kChar:
      if (IsEditing())
        OnChar(event.key);
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::OnSetFocus() {
  if (manager_ == nullptr)
    return;
  manager_->AddMessageFilter(this);
  focusedByPress_ = true;
  if (autoSelAll_)
    model_.SelectAll();
  scroll_ = 0;
  CaretMoved();
}

void CEditUI::OnKillFocus() {
  if (manager_ != nullptr) {
    manager_->RemoveMessageFilter(this);
    manager_->KillTimer(this, kCaretTimerId);
  }
  caretOn_ = false;
  dragging_ = false;
  shiftDown_ = false;
  scroll_ = 0;
  Invalidate();
}

void CEditUI::OnPointerDown(const TEventUI& event) {
  model_.MoveCaret(IndexAtPoint(event.mouse), (event.keyState & platform::kMkShift) != 0);
  dragging_ = true;
  CaretMoved();
}

void CEditUI::OnKeyDown(uint32_t key) {
  // Of the keys reaching here, only Delete changes the text; printable input, Backspace and the
  // Ctrl shortcuts arrive as characters in OnChar.
  switch (key) {
    case platform::kVkShift:
      shiftDown_ = true;
      return;
    case platform::kVkLeft:
      model_.MoveLeft(shiftDown_);
      break;
    case platform::kVkRight:
      model_.MoveRight(shiftDown_);
      break;
    case platform::kVkHome:
      model_.MoveHome(shiftDown_);
      break;
    case platform::kVkEnd:
      model_.MoveEnd(shiftDown_);
      break;
    case platform::kVkDelete:
      if (model_.Delete())
        TextChanged();
      return;
    default:
      return;
  }
  CaretMoved();
}

void CEditUI::OnChar(wchar_t ch) {
  switch (ch) {
    case L'\r':
    case L'\n':
      // Enter is never inserted; it only sends "return".
      manager_->SendNotify(this, L"return");
      return;
    case L'\b':
      if (model_.Backspace())
        TextChanged();
      return;
    case kCtrlA:
      model_.SelectAll();
      CaretMoved();
      return;
    case kCtrlC:
      Copy();
      return;
    case kCtrlV:
      Paste();
      return;
    case kCtrlX: {
      const std::wstring cut = model_.CutSelection();
      if (cut.empty())
        return;
      platform::SetClipboardText(cut);
      TextChanged();
      return;
    }
    default:
      if (model_.TypeChar(ch))
        TextChanged();
      return;
  }
}

void CEditUI::Copy() const {
  const std::wstring text = model_.CopySelection();
  if (!text.empty())
    platform::SetClipboardText(text);
}

void CEditUI::Paste() {
  if (model_.Paste(platform::GetClipboardText()))
    TextChanged();
}

intptr_t CEditUI::MessageHandler(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
  (void)wParam;
  (void)lParam;
  handled = false;
  // A paste message reaching the window is taken only by the field that is editing; others leave
  // it unhandled.
  if (msg == platform::kWmPaste && IsEditing()) {
    handled = true;
    Paste();
  }
  return 0;
}

void CEditUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  auto image = [this, value](TDrawInfo& info) {
    info.Set(value);
    Invalidate();
  };
  if (name == L"normalimage")
    image(normalImage_);
  else if (name == L"hotimage")
    image(hotImage_);
  else if (name == L"focusedimage")
    image(focusedImage_);
  else if (name == L"disabledimage")
    image(disabledImage_);
  else if (name == L"readonly")
    SetReadOnly(ParseBool(value));
  else if (name == L"numberonly")
    SetNumberOnly(ParseBool(value));
  else if (name == L"password")
    SetPassword(ParseBool(value));
  else if (name == L"autoselall")
    SetAutoSelAll(ParseBool(value));
  else if (name == L"maxchar")
    SetMaxChar(static_cast<size_t>(std::max(ParseInt(value, 255), 0)));
  else if (name == L"nativebkcolor")
    nativeBkColor_ = ParseColor(value);
  else if (name == L"nativetextcolor")
    nativeTextColor_ = ParseColor(value);
  else if (name == L"tipvaluecolor")
    tipValueColor_ = ParseColor(value);
  else if (name == L"tipvalue")
    SetTipValue(value);
  else
    CLabelUI::SetAttribute(name, value);
}

void CEditUI::PaintStatusImage(cairo_t* cr) {
  if (!IsEnabled()) {
    if (DrawImage(cr, disabledImage_))
      return;
  } else if (focused_) {
    if (DrawImage(cr, focusedImage_))
      return;
  } else if (state_ & kStateHot) {
    if (DrawImage(cr, hotImage_))
      return;
  }
  // A state whose image cannot be drawn falls back to the normal image.
  DrawImage(cr, normalImage_);
}

void CEditUI::PaintFocusMark(cairo_t* cr) {
  constexpr int kRadius = 6;  // the fields' corners
  // The corner size is the radius's diameter in both directions.
  CRenderEngine::DrawRoundRect(cr, rect_, kFocusMarkWidth, {2 * kRadius, 2 * kRadius},
                               kFocusMarkColor);
}

void CEditUI::PaintText(cairo_t* cr) {
  const Rect area = TextArea();
  if (area.IsEmpty() || manager_ == nullptr)
    return;
  const bool editing = IsEditing();
  if (editing && nativeBkColor_ != 0)
    CRenderEngine::DrawColor(cr, Rect::Intersection(area, GetPaintRect()), nativeBkColor_);
  // The tip shows only for an empty field that is not editing; an empty focused field shows just
  // the caret.
  if (model_.GetText().empty() && !editing) {
    if (!tipValue_.empty()) {
      Rect rc = area;
      DrawLabelText(cr, rc, tipValue_, tipValueColor_, textStyle_);
    }
    return;
  }
  const auto layout = MakeLayout(cr);
  const int x = area.left + LineOffset(*layout);
  // The line is centred vertically in the text area.
  const int y = area.top + (area.Height() - layout->Height()) / 2;
  uint32_t color = ResolveTextColor(IsEnabled() ? textColor_ : disabledTextColor_);
  if (editing && nativeTextColor_ != 0)
    color = nativeTextColor_;
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  // The clip keeps scrolled or overflowing text inside the text area.
  cairo_clip(cr);
  if (editing)
    layout->Draw(cr, x, y, color, model_.SelectionStart(), model_.SelectionEnd(), kSelectionText,
                 kSelectionBk);
  else
    layout->Draw(cr, x, y, color);
  if (editing && caretOn_) {
    const int caret = x + layout->CaretX(model_.GetCaret());
    // The caret is one pixel wide, line high, in the text colour with its top byte forced to 0xFF.
    CRenderEngine::DrawColor(cr, {caret, y, caret + 1, y + layout->Height()}, color | 0xFF000000);
  }
  cairo_restore(cr);
}

}  // namespace SkinUI
