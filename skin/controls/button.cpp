/*
 * Implements the push button. state_ holds the hot, pushed and captured flags that the pointer
 * handling sets, and PaintState adds focus and disablement at paint time. PaintStatusImage and
 * PaintText turn that state into an image or strip column, a background colour and a text colour.
 * Pointer entry and exit start a timer-driven fade of the hot image when a fade delta is set, and
 * each tick moves fadeAlpha_ until it reaches 0 or 255. A click needs a press inside the button
 * and a release still inside it; Activate then sends "click".
 */
#include "skin/controls/button.h"

#include <algorithm>

#include "platform/win_defs.h"
#include "platform/window_system.h"
#include "skin/core/attribute_values.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

// Interval of the fade timer: with a fade delta of 51, the hot image takes five ticks, 250 ms, to
// go from 0 to 255.
constexpr int kFadeTickMs = 50;

// The pointer events that OnMouseEvent handles, or that a button with the mouse turned off hands
// on. The context menu is here only for that hand-on, since DoEvent handles it itself otherwise.
bool IsMouseEvent(EventType type) {
  switch (type) {
    case EventType::kMouseEnter:
    case EventType::kMouseLeave:
    case EventType::kMouseMove:
    case EventType::kButtonDown:
    case EventType::kButtonUp:
    case EventType::kDoubleClick:
    case EventType::kRButtonDown:
    case EventType::kContextMenu:
    case EventType::kScrollWheel:
      return true;
    default:
      return false;
  }
}

// Columns of the five-state strip.
enum FiveStatusColumn { kColumnNormal, kColumnHot, kColumnPushed, kColumnFocused, kColumnDisabled };

}  // namespace

CButtonUI::CButtonUI() {
  // Button text defaults to one line, centred both ways.
  textStyle_ = platform::kDtSingleLine | platform::kDtVCenter | platform::kDtCenter;
}

CButtonUI::~CButtonUI() {
  // The fade timer is registered under this button, so it is stopped before the button goes.
  if (manager_ != nullptr)
    manager_->KillTimer(this, kFadeTimerId);
}

bool CButtonUI::Activate() {
  if (!IsVisible() || !IsEnabled())
    return false;
  if (manager_ != nullptr)
    manager_->SendNotify(this, L"click");
  return true;
}

void CButtonUI::SetImage(TDrawInfo& info, std::wstring_view image) {
  // Setting the same image text again changes nothing and causes no repaint.
  if (info.text == image)
    return;
  info.Set(image);
  Invalidate();
}

void CButtonUI::SetFiveStatusImage(std::wstring_view image) {
  SetImage(fiveStatusImage_, image);
  // The columns cut from the old strip no longer apply; the next paint cuts them again from the
  // new image.
  fiveStatusSplit_ = false;
}

void CButtonUI::SetHotBkColor(uint32_t color) {
  hotBkColor_ = color;
  Invalidate();
}

void CButtonUI::SetPushedBkColor(uint32_t color) {
  pushedBkColor_ = color;
  Invalidate();
}

void CButtonUI::SetDisabledBkColor(uint32_t color) {
  disabledBkColor_ = color;
  Invalidate();
}

void CButtonUI::SetHotTextColor(uint32_t color) {
  hotTextColor_ = color;
  Invalidate();
}

void CButtonUI::SetPushedTextColor(uint32_t color) {
  pushedTextColor_ = color;
  Invalidate();
}

void CButtonUI::SetFocusedTextColor(uint32_t color) {
  focusedTextColor_ = color;
  Invalidate();
}

void CButtonUI::SetFadeDelta(int delta) {
  // Out-of-range steps are pinned: 300 becomes 255, a full fade in one tick, and any negative step
  // becomes 0, no fade.
  fadeDelta_ = std::clamp(delta, 0, 255);
}

Size CButtonUI::EstimateSize(Size available) {
  (void)available;
  // A fixed height wins outright. Otherwise the height is the font's height plus 8 (a 12-pixel
  // font gives 20), and the width stays the fixed width, which may be 0.
  if (fixedHeight_ > 0)
    return {fixedWidth_, fixedHeight_};
  const int fontHeight = manager_ != nullptr ? manager_->GetFontHeight(font_) : 0;
  return {fixedWidth_, fontHeight + 8};
}

void CButtonUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  // Disabling also drops hot, pushed and captured. A press begun before cannot then end in a
  // click, or leave the button drawn pushed once it is enabled again.
  if (enabled)
    state_ &= ~kStateDisabled;
  else
    state_ = (state_ & ~(kStateHot | kStatePushed | kStateCaptured)) | kStateDisabled;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // With the mouse turned off, pointer events go to the parent, or to the label's own handling
  // when there is no parent, and never change the button's state.
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    if (parent_ != nullptr)
      parent_->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  switch (event.type) {
    case EventType::kKeyDown:
      // Space and Enter activate only an enabled button that takes keyboard input; other keys go
      // on to the label.
      if (IsEnabled() && IsKeyboardEnabled() &&
          (event.key == platform::kVkSpace || event.key == platform::kVkReturn)) {
        Activate();
        return;
      }
      break;
    case EventType::kSetCursor:
      if (IsEnabled() && manager_ != nullptr && manager_->GetPaintWindow() != nullptr) {
        platform::SetCursor(manager_->GetPaintWindow(), platform::Cursor::kHand);
        return;
      }
      break;
    case EventType::kContextMenu:
      // The "menu" notice goes out only when the "menu" attribute is true, carrying the event's
      // parameters; the event is consumed either way.
      if (IsEnabled() && hasMenu_ && manager_ != nullptr)
        manager_->SendNotify(this, L"menu", event.wParam, event.lParam);
      return;
    case EventType::kTimer:
      // The label sees every timer first; only the fade timer's tick also steps the fade.
      CLabelUI::DoEvent(event);
      if (event.wParam == kFadeTimerId)
        StepFade();
      return;
    default:
      if (IsMouseEvent(event.type)) {
        OnMouseEvent(event);
        return;
      }
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::OnMouseEvent(TEventUI& event) {
  // Whether the pointer is inside the button's rectangle; presses and releases outside it are not
  // clicks.
  const bool inside = rect_.Contains(event.mouse);
  switch (event.type) {
    case EventType::kMouseEnter:
      if (!IsEnabled())
        return;
      state_ |= kStateHot;
      Invalidate();
      StartFade(true);
      if (manager_ != nullptr)
        manager_->SendNotify(this, L"mouseenter");
      return;
    case EventType::kMouseLeave:
      // A leave while not hot, as after disabling cleared the flag, sends no "mouseleave".
      if ((state_ & kStateHot) == 0)
        return;
      state_ &= ~kStateHot;
      Invalidate();
      StartFade(false);
      if (manager_ != nullptr)
        manager_->SendNotify(this, L"mouseleave");
      return;
    case EventType::kButtonDown:
    case EventType::kDoubleClick:
      // Captured marks the press as this button's, so later moves and the release are tracked even
      // outside it.
      if (IsEnabled() && inside) {
        state_ |= kStatePushed | kStateCaptured;
        Invalidate();
      }
      return;
    case EventType::kMouseMove:
      if ((state_ & kStateCaptured) != 0) {
        // While captured, the pushed look follows the pointer: dragging out draws the button
        // released, dragging back in draws it pushed, and it repaints only when that changes.
        const uint32_t pushed = inside ? kStatePushed : 0;
        if ((state_ & kStatePushed) != pushed) {
          state_ = (state_ & ~kStatePushed) | pushed;
          Invalidate();
        }
      }
      return;
    case EventType::kButtonUp:
      if ((state_ & kStateCaptured) != 0) {
        state_ &= ~(kStatePushed | kStateCaptured);
        Invalidate();
        // Last: the window's reaction to "click" may destroy this button.
        if (inside && IsEnabled())
          Activate();
      }
      return;
    default:
      // Right button and wheel: the parent may want them.
      if (parent_ != nullptr)
        parent_->DoEvent(event);
      return;
  }
}

void CButtonUI::StartFade(bool in) {
  // With the fade off or no manager, the hot image just switches and fadeAlpha_ is left as it is.
  // Reversing direction mid-fade keeps the current alpha and sets the timer again.
  if (fadeDelta_ <= 0 || manager_ == nullptr)
    return;
  fadingIn_ = in;
  manager_->SetTimer(this, kFadeTimerId, kFadeTickMs);
}

void CButtonUI::StepFade() {
  // Moves alpha one step and pins it. With delta 100, a fade in goes 100, 200, 255 and stops; a
  // fade out from 255 goes 155, 55, 0 and stops.
  fadeAlpha_ = std::clamp(fadeAlpha_ + (fadingIn_ ? fadeDelta_ : -fadeDelta_), 0, 255);
  if ((fadingIn_ && fadeAlpha_ == 255) || (!fadingIn_ && fadeAlpha_ == 0))
    manager_->KillTimer(this, kFadeTimerId);
  Invalidate();
}

void CButtonUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"normalimage") {
    SetNormalImage(value);
  } else if (name == L"hotimage") {
    SetHotImage(value);
  } else if (name == L"pushedimage") {
    SetPushedImage(value);
  } else if (name == L"focusedimage") {
    SetFocusedImage(value);
  } else if (name == L"disabledimage") {
    SetDisabledImage(value);
  } else if (name == L"foreimage") {
    SetForeImage(value);
  } else if (name == L"hotforeimage") {
    SetHotForeImage(value);
  } else if (name == L"fivestatusimage") {
    SetFiveStatusImage(value);
  } else if (name == L"fadedelta") {
    SetFadeDelta(ParseInt(value));
  } else if (name == L"hotbkcolor") {
    SetHotBkColor(ParseColor(value));
  } else if (name == L"pushedbkcolor") {
    SetPushedBkColor(ParseColor(value));
  } else if (name == L"disabledbkcolor") {
    SetDisabledBkColor(ParseColor(value));
  } else if (name == L"hottextcolor") {
    SetHotTextColor(ParseColor(value));
  } else if (name == L"pushedtextcolor") {
    SetPushedTextColor(ParseColor(value));
  } else if (name == L"focusedtextcolor") {
    SetFocusedTextColor(ParseColor(value));
  } else {
    if (name == L"menu")
      hasMenu_ = ParseBool(value);
    CLabelUI::SetAttribute(name, value);
  }
}

Rect CButtonUI::FocusMarkArea() const {
  Rect shown = rect_;
  const bool centred = (textStyle_ & platform::kDtCenter) != 0;
  // Centred, empty or multi-line text keeps the whole rectangle. Otherwise the marked width is the
  // text width plus padding plus 3: a 50-wide text with 5+5 padding, in a 200-wide button at left
  // 0, gives a box from 0 to 63, then grown by kFocusMarkOutset on each side.
  if (!centred && !text_.empty() && manager_ != nullptr && !IsMultiLine()) {
    // A little air after the text's last character.
    constexpr int kTextAir = 3;
    const int width =
        manager_->GetTextSize(text_, font_).cx + textPadding_.left + textPadding_.right + kTextAir;
    if (width < rect_.Width()) {
      if (textStyle_ & platform::kDtRight)
        shown.left = rect_.right - width;
      else
        shown.right = rect_.left + width;
    }
  }
  return {shown.left - kFocusMarkOutset, shown.top - kFocusMarkOutset,
          shown.right + kFocusMarkOutset, shown.bottom + kFocusMarkOutset};
}

uint32_t CButtonUI::PaintState() const {
  // Focus and disablement are read at paint time, not stored in state_ by the pointer handling.
  uint32_t state = state_;
  if (IsFocused())
    state |= kStateFocused;
  if (!IsEnabled())
    state |= kStateDisabled;
  return state;
}

bool CButtonUI::DrawFiveStatusColumn(cairo_t* cr, int index) {
  // The first successful draw loads the strip (a colour or an image file) and cuts it into five
  // equal columns. A failed load leaves the split undone, and it is tried again on the next paint.
  if (!fiveStatusSplit_) {
    fiveStatusImage_.Parse();
    const TImageInfo* image =
        fiveStatusImage_.color ? manager_->GetColorImage(*fiveStatusImage_.color)
                               : manager_->AddImage(fiveStatusImage_.file, fiveStatusImage_.resType,
                                                    fiveStatusImage_.mask);
    if (image == nullptr)
      return false;
    // Integer division drops the remainder: a 253-pixel strip gives 50-pixel columns, and its last
    // 3 pixels are never drawn.
    const int column = image->width / 5;
    for (int i = 0; i < 5; ++i) {
      // Each column copies every draw setting of the strip and only narrows the source rectangle.
      fiveStatusColumns_[i] = fiveStatusImage_;
      fiveStatusColumns_[i].image = image;
      fiveStatusColumns_[i].source = Rect{i * column, 0, (i + 1) * column, image->height};
    }
    fiveStatusSplit_ = true;
  }
  return DrawImage(cr, fiveStatusColumns_[index]);
}

void CButtonUI::PaintButtonState(cairo_t* cr, uint32_t state) {
  const bool hot = (state & kStateHot) != 0;
  const bool fiveStatus = !fiveStatusImage_.IsEmpty() && manager_ != nullptr;
  // With a strip, the state's column is drawn. Otherwise the state's image is drawn, falling back
  // to the normal image when that cannot be drawn.
  auto stateImage = [&](TDrawInfo& image, int column) {
    if (fiveStatus)
      return DrawFiveStatusColumn(cr, column);
    return DrawImage(cr, image) || DrawImage(cr, normalImage_);
  };
  // Priority is disabled, pushed, hot without fade, fading, focused, then normal; only the first
  // match paints.
  if (state & kStateDisabled) {
    CRenderEngine::DrawColor(cr, paintRect_, disabledBkColor_);
    stateImage(disabledImage_, kColumnDisabled);
  } else if (state & kStatePushed) {
    CRenderEngine::DrawColor(cr, paintRect_, pushedBkColor_);
    stateImage(pushedImage_, kColumnPushed);
  } else if (hot && fadeDelta_ == 0) {
    CRenderEngine::DrawColor(cr, paintRect_, hotBkColor_);
    stateImage(hotImage_, kColumnHot);
  } else if (fadeDelta_ > 0 && !fiveStatus && (hot || fadeAlpha_ > 0)) {
    // The hot image fades in over the normal one.
    if (hot)
      CRenderEngine::DrawColor(cr, paintRect_, hotBkColor_);
    // The fading branch runs while hot, or while alpha is still above 0 after leaving, and never
    // with a strip; only a hot button gets the hot background.
    DrawImage(cr, normalImage_);
    hotImage_.Parse();
    TDrawInfo faded = hotImage_;
    // The hot image's own fade is scaled by how far the fade has gone: a fade of 255 at alpha 128
    // draws at 128.
    faded.fade = static_cast<uint8_t>(hotImage_.fade * fadeAlpha_ / 255);
    // Drawing the copy loads the image; keeping it in hotImage_ spares loading it again on the
    // next tick.
    if (DrawImage(cr, faded))
      hotImage_.image = faded.image;
  } else if (state & kStateFocused) {
    stateImage(focusedImage_, kColumnFocused);
  } else if (fiveStatus) {
    DrawFiveStatusColumn(cr, kColumnNormal);
  } else {
    DrawImage(cr, normalImage_);
  }
  // The hot fore image replaces the fore image only when the button is hot and that image can be
  // drawn.
  if (!(hot && DrawImage(cr, hotForeImage_)))
    DrawImage(cr, foreImage_);
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
  PaintButtonState(cr, PaintState());
}

uint32_t CButtonUI::ButtonTextColor(uint32_t state) const {
  // A state colour of 0 counts as unset and falls through to the next. Pushed beats hot and hot
  // beats focused; the last step picks the disabled or plain colour through the label's
  // resolution.
  if ((state & kStatePushed) && pushedTextColor_ != 0)
    return pushedTextColor_;
  if ((state & kStateHot) && hotTextColor_ != 0)
    return hotTextColor_;
  if ((state & kStateFocused) && focusedTextColor_ != 0)
    return focusedTextColor_;
  return ResolveTextColor((state & kStateDisabled) ? disabledTextColor_ : textColor_);
}

void CButtonUI::PaintButtonText(cairo_t* cr, const Rect& rc, uint32_t color) {
  Rect area = rc;
  DrawLabelText(cr, area, text_, color, textStyle_);
}

void CButtonUI::PaintText(cairo_t* cr) {
  if (text_.empty())
    return;
  // The text box is the button rectangle inset by the text padding.
  const Rect rc{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
                rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
  PaintButtonText(cr, rc, ButtonTextColor(PaintState()));
}

}  // namespace SkinUI
