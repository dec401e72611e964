/*
 * Implements the drop-down list box. Its children are list label rows that share the combo's
 * itemStyle_. curSel_ indexes the one selected row, or is -1, and is kept in step both when the
 * combo selects (SelectItem) and when a row selects itself (ItemSelectionChanged). The box paints
 * only its frame or state image and the selected row's text; the rows show in a CComboDropWindow
 * opened by Activate. Its pointer drop_ is cleared by CloseDropDown or, when the window goes on
 * its own, by OnDropWindowGone. Every change to the rows closes the list first, and a row chosen
 * there comes back through OnDropRowChosen.
 */
#include "skin/controls/combo.h"

#include <cairo.h>

#include "skin/controls/combo_drop_window.h"
#include "skin/controls/list_label_element.h"
#include "skin/core/attribute_values.h"
#include "skin/core/coordinate_limits.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

// The look of a combo without images: a framed box with an arrow on the right.
constexpr uint32_t kPlainFill = 0xFFFFFFFF;
constexpr uint32_t kPlainFrame = 0xFFA0A0A0;
constexpr uint32_t kPlainFrameActive = 0xFF3C8CE6;
constexpr uint32_t kPlainArrow = 0xFF606060;
// Width kept free at the right for the arrow; the text area of a combo without a normal image
// shrinks by it.
constexpr int kPlainArrowWidth = 18;

// Only list label rows can be items; any other control gives nullptr.
CListLabelElementUI* AsRow(CControlUI* control) {
  return dynamic_cast<CListLabelElementUI*>(control);
}

void DrawArrow(cairo_t* cr, const Rect& box) {
  // The arrow is a V 8 pixels wide and 4 high, centred in the rightmost 18 pixels: a box ending at
  // 200 puts its tip at x 191.
  const double cx = box.right - kPlainArrowWidth / 2.0;
  const double cy = box.top + box.Height() / 2.0;
  cairo_save(cr);
  // Only the red, green and blue bytes are used; the alpha byte of kPlainArrow is ignored. The
  // save and restore keep this colour and line width from reaching later drawing.
  cairo_set_source_rgb(cr, ((kPlainArrow >> 16) & 0xFF) / 255.0,
                       ((kPlainArrow >> 8) & 0xFF) / 255.0, (kPlainArrow & 0xFF) / 255.0);
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, cx - 4, cy - 2);
  cairo_line_to(cr, cx, cy + 2);
  cairo_line_to(cr, cx + 4, cy - 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

CComboUI::CComboUI() = default;

CComboUI::~CComboUI() {
  // An open list is closed before the combo goes.
  CloseDropDown();
}

bool CComboUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
  CListLabelElementUI* row = AsRow(control.get());
  // index may equal the count, which appends. Anything other than a row, or an index outside
  // 0..count, is refused with nothing changed.
  if (row == nullptr || index < 0 || index > GetCount())
    return false;
  CloseDropDown();
  // Rows point at the combo's shared style, so item attributes set later reach every row.
  row->SetStyle(&itemStyle_);
  if (!CContainerUI::AddAt(std::move(control), index))
    return false;
  // Rows at or after the insert point move down: with row 2 selected, inserting at 1 makes the
  // selection 3. A selection of -1 never moves, since index is at least 0.
  if (curSel_ >= index)
    ++curSel_;
  // An inserted row that arrives selected takes the selection only when there is none; otherwise
  // it is deselected, so at most one row is selected.
  if (row->IsSelected()) {
    if (curSel_ < 0)
      curSel_ = index;
    else
      row->Select(false);
  }
  Invalidate();
  return true;
}

std::unique_ptr<CControlUI> CComboUI::Detach(CControlUI* control) {
  const int index = IndexOf(control);
  if (index < 0)
    return nullptr;
  CloseDropDown();
  std::unique_ptr<CControlUI> child = CContainerUI::Detach(control);
  // Removing the selected row leaves nothing selected; removing one before it shifts the index
  // back by one.
  if (index == curSel_)
    curSel_ = -1;
  else if (index < curSel_)
    --curSel_;
  if (CListLabelElementUI* row = AsRow(child.get()))
    row->SetStyle(nullptr);
  Invalidate();
  return child;
}

void CComboUI::ItemSelectionChanged(CListLabelElementUI& row) {
  const int index = IndexOf(&row);
  if (index < 0)
    return;
  // A row that selects itself while another is selected is turned off again. With row 0 selected,
  // row 3 selecting itself ends with row 3 off and the selection still 0.
  if (!row.IsSelected()) {
    if (curSel_ == index)
      curSel_ = -1;
  } else if (curSel_ < 0) {
    curSel_ = index;
  } else if (curSel_ != index) {
    row.Select(false);
  }
  Invalidate();
}

void CComboUI::RemoveAll() {
  CloseDropDown();
  CContainerUI::RemoveAll();
  curSel_ = -1;
  Invalidate();
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool notify) {
  // Asking for the current index, -1 included, succeeds without a notice.
  if (index == curSel_)
    return true;
  const int old = curSel_;
  CloseDropDown();
  // The old row is deselected first, so a request that then fails leaves nothing selected and
  // returns false.
  if (CListLabelElementUI* previous = AsRow(GetItemAt(curSel_)))
    previous->Select(false);
  curSel_ = -1;
  Invalidate();
  if (index < 0 || items_.empty())
    return false;
  // Too large an index picks the last row: 10 with four rows gives 3.
  index = std::min(index, GetCount() - 1);
  CListLabelElementUI* row = AsRow(GetItemAt(index));
  if (row == nullptr || !row->IsVisible() || !row->IsEnabled())
    return false;
  curSel_ = index;
  row->Select(true);
  if (takeFocus)
    SetFocus();
  if (notify && manager_ != nullptr)
    manager_->SendNotify(this, L"itemselect", static_cast<uintptr_t>(index), old);
  return true;
}

int CComboUI::NextUsableItem(int step) const {
  // Steps from the selection, skipping hidden and disabled rows, and returns -1 at either end.
  // With nothing selected, a forward step starts at row 0, while a backward step finds nothing.
  for (int i = curSel_ + step; i >= 0 && i < GetCount(); i += step) {
    CControlUI* item = GetItemAt(i);
    if (item->IsVisible() && item->IsEnabled())
      return i;
  }
  return -1;
}

bool CComboUI::Activate() {
  // A second request while the list is open succeeds without opening another list.
  if (drop_ != nullptr)
    return true;
  if (!IsVisible() || !IsEnabled() || manager_ == nullptr || manager_->GetPaintWindow() == nullptr)
    return false;
  // The list takes the pointer from here on.
  manager_->ReleaseCapture();
  // Open gives the new list window, or nullptr when it could not open, which makes Activate fail.
  drop_ = CComboDropWindow::Open(this);
  Invalidate();
  return drop_ != nullptr;
}

void CComboUI::CloseDropDown() {
  if (drop_ == nullptr)
    return;
  CComboDropWindow* drop = drop_;
  // drop_ is cleared before Close, so any call back into the combo during Close finds no list
  // open.
  drop_ = nullptr;
  drop->Close();
  Invalidate();
}

void CComboUI::OnDropRowChosen(int index) {
  CloseDropDown();
  // Last: the window's handler of "itemselect" may destroy this combo.
  if (index != curSel_)
    SelectItem(index, false, true);
}

void CComboUI::OnDropWindowGone() {
  // The window is already going, so only the pointer is dropped, without calling Close.
  drop_ = nullptr;
  Invalidate();
}

void CComboUI::SetStateFlag(uint32_t flag, bool on) {
  const uint32_t state = on ? (state_ | flag) : (state_ & ~flag);
  // Repaints only when the flag actually changes.
  if (state == state_)
    return;
  state_ = state;
  Invalidate();
}

void CComboUI::SetPos(const Rect& rc) {
  // The items are laid out in the list, not here.
  CControlUI::SetPos(rc);
}

void CComboUI::SetVisible(bool visible) {
  CContainerUI::SetVisible(visible);
  // Hiding the combo, itself or through a hidden parent, closes its list.
  if (!IsVisible())
    CloseDropDown();
}

void CComboUI::SetInternVisible(bool visible) {
  CContainerUI::SetInternVisible(visible);
  if (!IsVisible())
    CloseDropDown();
}

void CComboUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  if (!enabled) {
    CloseDropDown();
    // Disabling also closes the list and clears hot and pushed, so the box no longer looks
    // hovered.
    state_ &= ~(kStateHot | kStatePushed);
  }
}

CControlUI* CComboUI::FindControlAt(Point pt) {
  // The plain control's hit test, so a point in the box finds the combo rather than a row.
  return CControlUI::FindControlAt(pt);
}

CControlUI* CComboUI::ForEachControl(const std::function<bool(CControlUI*)>& visitor) {
  // The plain control's walk, bypassing the container's, so the rows are not reached through the
  // combo.
  return CControlUI::ForEachControl(visitor);
}

void CComboUI::DoEvent(TEventUI& event) {
  const bool mouse = event.type == EventType::kMouseEnter || event.type == EventType::kMouseLeave ||
                     event.type == EventType::kButtonDown ||
                     event.type == EventType::kDoubleClick || event.type == EventType::kButtonUp ||
                     event.type == EventType::kMouseMove || event.type == EventType::kScrollWheel;
  // With the mouse turned off, these pointer events go to the parent, or are dropped when there is
  // none.
  if (mouse && !IsMouseEnabled()) {
    if (parent_ != nullptr)
      parent_->DoEvent(event);
    return;
  }
  switch (event.type) {
    case EventType::kKillFocus:
      // Losing focus closes the list, and the container still sees the event.
      CloseDropDown();
      break;
    case EventType::kButtonDown:
    case EventType::kDoubleClick:
      // A press opens the list; pressing while it is open keeps it open, since Activate then does
      // nothing.
      if (IsEnabled())
        Activate();
      return;
    case EventType::kButtonUp:
    case EventType::kMouseMove:
      return;
    case EventType::kMouseEnter:
      SetStateFlag(kStateHot, IsEnabled());
      return;
    case EventType::kMouseLeave:
      SetStateFlag(kStateHot, false);
      return;
    case EventType::kScrollWheel:
      if (IsEnabled() && drop_ == nullptr) {
        // The wheel distance is the signed high word of wParam. A positive distance selects the
        // previous usable row and a negative one the next; nothing changes while the list is open.
        const int delta = static_cast<int16_t>(static_cast<uint16_t>(event.wParam >> 16));
        if (const int next = NextUsableItem(delta > 0 ? -1 : 1); next >= 0 && delta != 0)
          SelectItem(next);
      }
      return;
    case EventType::kKeyDown:
      if (IsEnabled())
        OnKeyDown(static_cast<uint32_t>(event.key));
      return;
    case EventType::kSysKeyDown:
      // Alt+Down or Alt+Up opens the list, and closes it again.
      if (IsEnabled() && drop_ != nullptr)
        CloseDropDown();
      else if (IsEnabled())
        Activate();
      return;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::OnKeyDown(uint32_t key) {
  // While the list is open, Up and Down move its hot row and Enter chooses it, closing the list
  // when nothing is chosen. Escape and F4 close it, and other keys do nothing.
  if (drop_ != nullptr) {
    if (key == platform::kVkUp || key == platform::kVkDown)
      drop_->MoveHot(key == platform::kVkUp ? -1 : 1);
    else if (key == platform::kVkReturn && !drop_->ChooseHot())
      CloseDropDown();
    else if (key == platform::kVkEscape || key == platform::kVkF4)
      CloseDropDown();
    return;
  }
  // While the list is closed, Space, Enter and F4 open it, and Up and Down step the selection over
  // usable rows.
  if (key == platform::kVkSpace || key == platform::kVkReturn || key == platform::kVkF4) {
    Activate();
  } else if (key == platform::kVkUp || key == platform::kVkDown) {
    if (const int next = NextUsableItem(key == platform::kVkUp ? -1 : 1); next >= 0)
      SelectItem(next);
  }
}

void CComboUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  auto image = [this, value](TDrawInfo& info) {
    info.Set(value);
    Invalidate();
  };
  if (name == L"normalimage") {
    image(normalImage_);
  } else if (name == L"hotimage") {
    image(hotImage_);
  } else if (name == L"pushedimage") {
    image(pushedImage_);
  } else if (name == L"focusedimage") {
    image(focusedImage_);
  } else if (name == L"disabledimage") {
    image(disabledImage_);
  } else if (name == L"textpadding") {
    textPadding_ = ClampRect(ParseRect(value));
    Invalidate();
  } else if (name == L"dropbox") {
    // Kept as text for the list window; it is not parsed here.
    dropBoxAttributes_ = value;
  } else if (name == L"dropboxsize") {
    dropBoxSize_ = ParseSize(value);
  } else if (name == L"itemfont") {
    itemStyle_.font = ParseInt(value, -1);
  } else if (name == L"itemtextcolor") {
    itemStyle_.textColor = ParseColor(value);
  } else if (name == L"itemhottextcolor") {
    itemStyle_.hotTextColor = ParseColor(value);
  } else if (name == L"itemselectedtextcolor") {
    itemStyle_.selectedTextColor = ParseColor(value);
  } else if (name == L"itemdisabledtextcolor") {
    itemStyle_.disabledTextColor = ParseColor(value);
  } else if (name == L"itembkcolor") {
    itemStyle_.bkColor = ParseColor(value);
  } else if (name == L"itemhotbkcolor") {
    itemStyle_.hotBkColor = ParseColor(value);
  } else if (name == L"itemselectedbkcolor") {
    itemStyle_.selectedBkColor = ParseColor(value);
  } else if (name == L"itemtextpadding") {
    itemStyle_.textPadding = ClampRect(ParseRect(value));
  } else if (name == L"itemalign") {
    // Any value but "center" or "right" aligns left; the other text style bits are kept.
    const uint32_t horizontal = value == L"center"  ? platform::kDtCenter
                                : value == L"right" ? platform::kDtRight
                                                    : platform::kDtLeft;
    itemStyle_.textStyle =
        (itemStyle_.textStyle & ~(platform::kDtCenter | platform::kDtRight)) | horizontal;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
  // Every "item" attribute repaints, including ones passed on to the container.
  if (name.starts_with(L"item"))
    Invalidate();
}

void CComboUI::DoPaint(cairo_t* cr, const Rect& paint) {
  // The box alone: its items show in the list.
  CControlUI::DoPaint(cr, paint);
}

void CComboUI::PaintStatusImage(cairo_t* cr) {
  // The state image follows the priority disabled, open, hot, focused; when that image is missing
  // or cannot be drawn, the normal image is used.
  if (!IsEnabled()) {
    if (DrawImage(cr, disabledImage_))
      return;
  } else if (drop_ != nullptr) {
    if (DrawImage(cr, pushedImage_))
      return;
  } else if (state_ & kStateHot) {
    if (DrawImage(cr, hotImage_))
      return;
  } else if (focused_) {
    if (DrawImage(cr, focusedImage_))
      return;
  }
  if (!normalImage_.IsEmpty()) {
    DrawImage(cr, normalImage_);
    return;
  }
  // Without a normal image, the plain look is drawn. The white fill appears only when no
  // background colour is set and the frame only when no border colour is set; the arrow always
  // appears.
  if (bkColor_ == 0)
    CRenderEngine::DrawColor(cr, GetPaintRect(), kPlainFill);
  if (borderColor_ == 0) {
    // The frame is highlighted while the combo is enabled and open, focused or hot.
    const bool active = IsEnabled() && (drop_ != nullptr || focused_ || (state_ & kStateHot));
    CRenderEngine::DrawRect(cr, rect_, 1, active ? kPlainFrameActive : kPlainFrame);
  }
  DrawArrow(cr, rect_);
}

void CComboUI::PaintText(cairo_t* cr) {
  CControlUI* item = GetItemAt(curSel_);
  // Nothing selected, an empty text or no manager means no text is drawn.
  if (item == nullptr || item->GetText().empty() || manager_ == nullptr)
    return;
  // Enabled text uses the item text colour; disabled text uses the item disabled colour or the
  // manager's default. A colour still 0 falls back to the manager's default font colour.
  uint32_t color = IsEnabled()                         ? itemStyle_.textColor
                   : itemStyle_.disabledTextColor != 0 ? itemStyle_.disabledTextColor
                                                       : manager_->GetDefaultDisabledColor();
  if (color == 0)
    color = manager_->GetDefaultFontColor();
  Rect rc{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
          rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
  // Without a normal image, the text stops before the arrow's strip.
  if (normalImage_.IsEmpty())
    rc.right -= kPlainArrowWidth;
  // One line in the item font and alignment, cut with an ellipsis when too long.
  CRenderEngine::DrawText(
      cr, manager_, rc, item->GetText(), color, itemStyle_.font,
      itemStyle_.textStyle | platform::kDtSingleLine | platform::kDtEndEllipsis);
}

}  // namespace SkinUI
