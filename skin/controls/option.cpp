/*
 * Implements the option's selected state and its painting. Selected sets the flag and the selected
 * state bit and repaints. For a grouped option it then walks the window's control tree through
 * DeselectGroupOthers to clear the other members silently, and only then may it send
 * "selectchanged". Activate routes clicks into Selected, and SetAttribute routes skin attributes
 * into the setters. Painting ignores the pushed state; while selected it prefers the selected
 * images or colour and otherwise falls back to the button's own painting.
 */
#include "skin/controls/option.h"

#include "skin/core/attribute_values.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {

void COptionUI::SetGroup(std::wstring_view group) {
  if (group_ == group)
    return;
  // A selected option that joins a group clears that group's other members, so at most one of them
  // stays selected.
  group_ = group;
  if (selected_)
    DeselectGroupOthers();
}

void COptionUI::Selected(bool selected, bool notify) {
  if (selected_ == selected)
    return;
  selected_ = selected;
  if (selected_)
    state_ |= kStateSelected;
  else
    state_ &= ~kStateSelected;
  Invalidate();
  // The others are cleared with notify false, and deselecting never walks the group, so this walk
  // does not recurse.
  if (selected_)
    DeselectGroupOthers();
  // A grouped option reports only its selection; an ungrouped one reports both directions.
  if (notify && manager_ != nullptr && (group_.empty() || selected_))
    manager_->SendNotify(this, L"selectchanged");
}

void COptionUI::DeselectGroupOthers() {
  // The group is looked up in the window's tree, so it can never name a control that no
  // longer exists.
  if (group_.empty() || manager_ == nullptr || manager_->GetRoot() == nullptr)
    return;
  manager_->GetRoot()->ForEachControl([this](CControlUI* control) {
    auto* other = dynamic_cast<COptionUI*>(control);
    if (other != nullptr && other != this && other->group_ == group_ &&
        other->GetManager() == manager_)
      other->Selected(false, false);
    return false;
  });
}

void COptionUI::SetSelectedBkColor(uint32_t color) {
  selectedBkColor_ = color;
  Invalidate();
}

void COptionUI::SetSelectedTextColor(uint32_t color) {
  selectedTextColor_ = color;
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate())
    return false;
  // A click on a selected grouped option leaves it selected; an ungrouped one flips each time.
  Selected(group_.empty() ? !selected_ : true);
  return true;
}

void COptionUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"group") {
    SetGroup(value);
  } else if (name == L"selected") {
    Selected(ParseBool(value));
  } else if (name == L"selectedimage") {
    SetSelectedImage(value);
  } else if (name == L"selectedhotimage") {
    SetSelectedHotImage(value);
  } else if (name == L"selectedbkcolor") {
    SetSelectedBkColor(ParseColor(value));
  } else if (name == L"selectedtextcolor") {
    SetSelectedTextColor(ParseColor(value));
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
  // An option is never painted as pushed.
  const uint32_t state = PaintState() & ~kStatePushed;
  if (selected_) {
    // The hot image is tried first when hot, then the plain selected image; the fallback below
    // runs only if neither is drawn and no selected colour is set.
    const bool drawn =
        ((state & kStateHot) && DrawImage(cr, selectedHotImage_)) || DrawImage(cr, selectedImage_);
    if (drawn || selectedBkColor_ != 0) {
      if (!drawn)
        CRenderEngine::DrawColor(cr, paintRect_, selectedBkColor_);
      DrawImage(cr, foreImage_);
      return;
    }
  }
  PaintButtonState(cr, state);
}

void COptionUI::PaintText(cairo_t* cr) {
  if (text_.empty())
    return;
  const uint32_t state = PaintState() & ~kStatePushed;
  // A selected text colour of 0 counts as unset, so the button's colour for the state is used.
  const uint32_t color =
      selected_ && selectedTextColor_ != 0 ? selectedTextColor_ : ButtonTextColor(state);
  // The text is laid out in the control's rectangle shrunk by the text padding on each side.
  const Rect rc{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
                rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
  PaintButtonText(cr, rc, color);
}

}  // namespace SkinUI
