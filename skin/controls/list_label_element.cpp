/*
 * Draws one row of a list from a TListItemStyle it does not own, keeping its hot and selected
 * states as bits of state_. Select and SetHot repaint only when their bit changes. Painting reads
 * the style anew each time.
 */
#include "skin/controls/list_label_element.h"

#include "skin/controls/combo.h"
#include "skin/core/attribute_values.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

// Room above and below the line of a row without a fixed height.
constexpr int kRowSpacing = 8;

}  // namespace

void CListLabelElementUI::SetStyle(const TListItemStyle* style) {
  // The row keeps only the pointer, so the style must outlive the row or be reset first; nullptr
  // falls back to the default style.
  style_ = style;
  Invalidate();
}

const TListItemStyle& CListLabelElementUI::Style() const {
  // One default-constructed style serves every row that has none of its own.
  static const TListItemStyle plain;
  return style_ != nullptr ? *style_ : plain;
}

void CListLabelElementUI::Select(bool selected) {
  if (IsSelected() == selected)
    return;
  state_ = selected ? (state_ | kStateSelected) : (state_ & ~kStateSelected);
  Invalidate();
}

void CListLabelElementUI::SetHot(bool hot) {
  if (IsHot() == hot)
    return;
  state_ = hot ? (state_ | kStateHot) : (state_ & ~kStateHot);
  Invalidate();
}

Size CListLabelElementUI::EstimateSize(Size available) {
  (void)available;
  // Without a fixed height, the row is the font height plus 8 pixels of spacing plus the style's
  // vertical padding; the width stays as fixed, which is 0 when not set.
  if (fixedHeight_ > 0 || manager_ == nullptr)
    return {fixedWidth_, fixedHeight_};
  const TListItemStyle& style = Style();
  return {fixedWidth_, manager_->GetFontHeight(style.font) + kRowSpacing + style.textPadding.top +
                           style.textPadding.bottom};
}

void CListLabelElementUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"selected") {
    Select(ParseBool(value));
    // Setting "selected" from the skin also reports the row to a combo-box parent through
    // ItemSelectionChanged; under any other parent only the row changes.
    if (auto* combo = dynamic_cast<CComboUI*>(GetParent()))
      combo->ItemSelectionChanged(*this);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CListLabelElementUI::PaintBkColor(cairo_t* cr) {
  CControlUI::PaintBkColor(cr);
  const TListItemStyle& style = Style();
  // The base background is painted first, then the row's colour over it; a selected row with no
  // selectedBkColor takes the manager's default.
  uint32_t color = style.bkColor;
  if (IsSelected()) {
    color = style.selectedBkColor;
    if (color == 0 && manager_ != nullptr)
      color = manager_->GetDefaultSelectedBkColor();
  }
  // The pointer's row stands out even when it is the selected one.
  if (IsHot() && IsEnabled() && style.hotBkColor != 0)
    color = style.hotBkColor;
  if (color != 0)
    CRenderEngine::DrawColor(cr, GetPaintRect(), color);
}

void CListLabelElementUI::PaintText(cairo_t* cr) {
  if (text_.empty() || manager_ == nullptr)
    return;
  const TListItemStyle& style = Style();
  uint32_t color = style.textColor;
  // Disabled comes first, then hot, then selected; a colour still 0 at the end means the manager's
  // default font colour.
  if (!IsEnabled())
    color = style.disabledTextColor != 0 ? style.disabledTextColor
                                         : manager_->GetDefaultDisabledColor();
  else if (IsHot() && style.hotTextColor != 0)
    color = style.hotTextColor;
  else if (IsSelected() && style.selectedTextColor != 0)
    color = style.selectedTextColor;
  if (color == 0)
    color = manager_->GetDefaultFontColor();
  Rect rc{rect_.left + style.textPadding.left, rect_.top + style.textPadding.top,
          rect_.right - style.textPadding.right, rect_.bottom - style.textPadding.bottom};
  // Single line and end ellipsis are always added, whatever the style holds.
  CRenderEngine::DrawText(cr, manager_, rc, text_, color, style.font,
                          style.textStyle | platform::kDtSingleLine | platform::kDtEndEllipsis);
}

}  // namespace SkinUI
